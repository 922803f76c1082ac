/*
 * Writes a byte stream to a file, either as it comes or cut into compressed records with a file
 * header in front. Every output byte passes through writeFile, which gathers it in fileBuffer_ and
 * counts fileOffset_; flushFile empties that buffer to the descriptor. When a compressor exists,
 * append fills chunk_ and endRecord hands each full or explicitly ended chunk to writeChunk, which
 * writes the record header and XPRESS data. appendRawBlock closes the open record, then writes any
 * pending index and padding before the raw block. close must be called to get the buffered bytes
 * out, because the destructor does not flush.
 */
#include "tools/BackupSink.h"

#include <fcntl.h>
#include <unistd.h>
#include <wimlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "backup/CompressedRecord.h"
#include "storage/ByteOrder.h"

namespace orodorev::sample {
namespace {

using namespace orodorev::backup;

// Flush threshold. writeFile flushes only once the buffer reaches it, so the buffer can briefly
// hold more than 1 MiB.
constexpr size_t kFileBuffer = 1 << 20;
// Caps the compressed output so that its size fits the 16-bit length that writeChunk stores.
constexpr int64_t kLargestStored = 0xFFFF;

// Reads errno through strerror, so it has to be called straight after the failing system call.
std::runtime_error failure(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

BackupSink::BackupSink(const std::string& path, bool compressed, int64_t blockSize) : path_(path), blockSize_(blockSize) {
  // O_TRUNC empties an existing file of the same name.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor_ < 0) throw failure("cannot create", path);
  fileBuffer_.reserve(kFileBuffer);
  // An uncompressed sink keeps compressor_ null, which every other method tests to choose its
  // path, and it writes no file header.
  if (!compressed) return;
  // kLargestChunk is the largest input the compressor accepts; append never lets chunk_ grow past
  // it.
  if (wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, kLargestChunk, 0, &compressor_) != 0)
    throw std::runtime_error("cannot make an XPRESS compressor");
  uint8_t header[kCompressedFileHeaderSize];
  writeCompressedFileHeader(header);
  // The header goes through writeFile, so fileOffset_ counts it, but streamOffset_ does not:
  // stream offsets leave out the file header.
  writeFile(header, kCompressedFileHeaderSize);
}

BackupSink::~BackupSink() {
  wimlib_free_compressor(compressor_);
  if (descriptor_ >= 0) ::close(descriptor_);
}

// fileOffset_ counts accepted bytes, including buffered ones, so it is the file offset of the next
// byte written.
void BackupSink::writeFile(const uint8_t* bytes, int64_t length) {
  fileBuffer_.insert(fileBuffer_.end(), bytes, bytes + length);
  fileOffset_ += length;
  if (fileBuffer_.size() >= kFileBuffer) flushFile();
}

void BackupSink::flushFile() {
  size_t done = 0;
  while (done < fileBuffer_.size()) {
    ssize_t written = ::write(descriptor_, fileBuffer_.data() + done, fileBuffer_.size() - done);
    // An interrupted write is retried, and a partial write loops until the whole buffer is out.
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 also throws, so the loop cannot spin without progress.
    if (written <= 0) throw failure("cannot write", path_);
    done += static_cast<size_t>(written);
  }
  fileBuffer_.clear();
}

void BackupSink::append(const uint8_t* bytes, int64_t length) {
  // The stream offset advances by the uncompressed length in both modes.
  streamOffset_ += length;
  if (!compressor_) {
    writeFile(bytes, length);
    return;
  }
  while (length > 0) {
    // Takes only what fits in the chunk. Example with kLargestChunk 65536 and 61440 bytes held: an
    // append of 10000 takes 4096, ends the record, then starts a new chunk with the remaining
    // 5904.
    int64_t take = std::min(length, kLargestChunk - static_cast<int64_t>(chunk_.size()));
    chunk_.insert(chunk_.end(), bytes, bytes + take);
    bytes += take;
    length -= take;
    if (static_cast<int64_t>(chunk_.size()) == kLargestChunk) endRecord();
  }
}

void BackupSink::appendZeros(int64_t length) {
  // A shared zero buffer, so long runs of zeros go out 4096 bytes at a time without allocating.
  static const uint8_t kZeros[4096] = {};
  for (int64_t done = 0; done < length;) {
    int64_t take = std::min<int64_t>(length - done, sizeof kZeros);
    append(kZeros, take);
    done += take;
  }
}

void BackupSink::endRecord() {
  // Does nothing for an uncompressed sink or an empty chunk, so calling it twice in a row is
  // harmless.
  if (!compressor_ || chunk_.empty()) return;
  // The check is needed because writeChunk stores the length as a count of kChunkUnit units in one
  // byte.
  if (chunk_.size() % kChunkUnit != 0) throw std::logic_error("a compressed record must end on a 512-byte boundary");
  // Only the first record ended after noteDescriptorRecord gets an entry. The entry pairs the
  // chunk's stream offset relative to the set start with the file offset its record header is
  // about to take.
  if (indexNext_) index_.push_back({chunkStart_ - indexSetStart_, fileOffset_});
  indexNext_ = false;
  writeChunk(chunk_.data(), static_cast<int64_t>(chunk_.size()));
  chunk_.clear();
  // chunk_ is empty now, so the current stream offset is where the next chunk's first byte will
  // sit.
  chunkStart_ = streamOffset_;
}

// A chunk that XPRESS cannot bring under the 16-bit stored length goes out as two halves.
void BackupSink::writeChunk(const uint8_t* bytes, int64_t length) {
  // With the output buffer capped at kLargestStored, wimlib_compress returns 0 instead of
  // producing a size that would not fit.
  std::vector<uint8_t> coded(static_cast<size_t>(kLargestStored));
  size_t size = wimlib_compress(bytes, static_cast<size_t>(length), coded.data(), coded.size(), compressor_);
  if (size == 0) {
    // Halves are rounded down to whole units, so both parts stay unit multiples. With 512-byte
    // units, 65536 splits as 32768+32768 and 1536 splits as 512+1024; each part gets its own
    // record header.
    int64_t half = length / 2 / kChunkUnit * kChunkUnit;
    if (half == 0) throw std::runtime_error("a 512-byte chunk that does not compress");
    writeChunk(bytes, half);
    writeChunk(bytes + half, length - half);
    return;
  }
  uint8_t header[kChunkHeaderSize] = {};
  header[0] = kChunkRecord;
  // For example, a 65536-byte chunk with 512-byte units stores 128.
  header[1] = static_cast<uint8_t>(length / kChunkUnit);
  writeU16(header + 2, static_cast<uint16_t>(size));
  writeFile(header, kChunkHeaderSize);
  writeFile(coded.data(), static_cast<int64_t>(size));
}

void BackupSink::padToBlock() {
  // Distance to the next block boundary in the file. With 4096-byte blocks, offset 4100 gives
  // 4092, and offset 8192 gives 0.
  int64_t gap = (blockSize_ - fileOffset_ % blockSize_) % blockSize_;
  if (gap == 0) return;
  // A gap too small for a record header is pushed out by one more whole block.
  if (gap < kRecordHeaderSize) gap += blockSize_;
  uint8_t header[kRecordHeaderSize] = {};
  header[0] = kPaddingRecord;
  // The stored length counts only the padding body, not the header.
  writeU16(header + 2, static_cast<uint16_t>(gap - kRecordHeaderSize));
  writeFile(header, kRecordHeaderSize);
  // Padding moves fileOffset_ only; the stream offset does not change.
  std::vector<uint8_t> zeros(static_cast<size_t>(gap - kRecordHeaderSize));
  writeFile(zeros.data(), static_cast<int64_t>(zeros.size()));
}

void BackupSink::noteDescriptorRecord(int64_t setStart) {
  indexNext_ = true;
  indexSetStart_ = setStart;
}

// Layout: record header, a 16-byte field block (two 16-bit ones, the entry count, the body size),
// then 16-byte entries of two 64-bit values, each written as low and then high 32 bits. With 3
// entries, body is 16+48=64.
void BackupSink::writeIndex() {
  if (index_.empty()) return;
  constexpr int64_t kFields = 16;
  constexpr int64_t kEntrySize = 16;
  int64_t body = kFields + static_cast<int64_t>(index_.size()) * kEntrySize;
  std::vector<uint8_t> record(static_cast<size_t>(kRecordHeaderSize + body));
  record[0] = kIndexRecord;
  uint8_t* fields = record.data() + kRecordHeaderSize;
  writeU16(fields, 1);
  writeU16(fields + 2, 1);
  writeU32(fields + 4, static_cast<uint32_t>(index_.size()));
  writeU32(fields + 8, static_cast<uint32_t>(body));
  for (size_t k = 0; k < index_.size(); ++k) {
    uint8_t* entry = fields + kFields + k * kEntrySize;
    writeU32(entry, static_cast<uint32_t>(index_[k].first));
    writeU32(entry + 4, static_cast<uint32_t>(index_[k].first >> 32));
    writeU32(entry + 8, static_cast<uint32_t>(index_[k].second));
    writeU32(entry + 12, static_cast<uint32_t>(index_[k].second >> 32));
  }
  writeFile(record.data(), static_cast<int64_t>(record.size()));
  // Cleared so that a later raw block does not write the same entries again.
  index_.clear();
}

// The compressed order matters: the open chunk must precede the block, the index is written next,
// and padding puts the raw block on a blockSize_ boundary in the file.
void BackupSink::appendRawBlock(const uint8_t* bytes, int64_t length) {
  if (!compressor_) {
    append(bytes, length);
    return;
  }
  endRecord();
  writeIndex();
  padToBlock();
  writeFile(bytes, length);
  // writeFile does not touch streamOffset_, so it is advanced here, and chunkStart_ moves past the
  // block.
  streamOffset_ += length;
  chunkStart_ = streamOffset_;
}

// The descriptor is marked closed before ::close, so the destructor never closes it again, even
// when this throws.
void BackupSink::close() {
  endRecord();
  flushFile();
  int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) throw failure("cannot close", path_);
}

}  // namespace orodorev::sample
