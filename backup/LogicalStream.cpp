/*
 * Presents a backup file as one continuous decoded stream made of pieces, each a logical range
 * backed either by raw file bytes or by one XPRESS chunk. open checks the magic: an uncompressed
 * file becomes a single raw piece, while a compressed one is scanned record by record from byte
 * 480. That scan turns chunks and raw blocks into pieces and notes unreadable runs. Reads find an
 * offset's piece by binary search over the sorted logical offsets. Compressed pieces are decoded
 * on demand through a cache of eight chunks and a pool of decoders, both guarded by one mutex.
 */
#include "backup/LogicalStream.h"

#include <algorithm>
#include <cstring>

#include "backup/BlockHeader.h"
#include "backup/CompressedRecord.h"
#include "storage/PageHeader.h"

namespace orodorev::backup {
namespace {

// This many decoded chunks are kept, and the least recently used one is dropped first.
constexpr size_t kCachedChunks = 8;
// Bytes read at a record's start: its header and its code table.
constexpr int64_t kRecordWindow = kChunkHeaderSize + kHuffmanTableSize;
// Sizes a raw block can take: where the next record or block starts says which.
constexpr int64_t kRawBlockSizes[] = {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr int64_t kZeroRunBuffer = 64 * 1024;
// What a run of unreadable record bytes is taken to have held: one chunk, the size of
// every chunk of pages.
constexpr int64_t kAssumedLostChunk = kLargestChunk;

struct Window {
  uint8_t bytes[kRecordWindow] = {};
  int64_t size = 0;
};

Window readWindow(const ReadOnlyFile& file, int64_t at) {
  Window window;
  // size is what the read returned, which is shorter near the file's end.
  window.size = file.readAt(at, window.bytes, kRecordWindow);
  return window;
}

bool isRawBlock(const Window& window) {
  std::optional<BlockHeader> block = decodeBlockHeader(window.bytes, window.size);
  return block && block->checksumMatches;
}

bool isChunkStart(const Window& window) {
  std::optional<RecordHeader> record = decodeRecordHeader(window.bytes, window.size);
  if (!record) return false;
  // Padding and index records are accepted on their header alone. A chunk must also show a
  // complete code table, which needs the whole 284-byte window.
  if (record->kind != kChunkRecord) return true;
  return window.size >= kRecordWindow && isCompleteCodeTable(window.bytes + kChunkHeaderSize);
}

// Whether a record or raw block can start at `at` (or the file ends there).
bool isRecordBoundary(const ReadOnlyFile& file, int64_t at) {
  // The file's end counts as a boundary, so the last raw block can still be sized.
  if (at == file.size()) return true;
  Window window = readWindow(file, at);
  return window.size > 0 && (isRawBlock(window) || isChunkStart(window));
}

int64_t rawBlockSize(const ReadOnlyFile& file, int64_t at) {
  // Sizes are tried from 512 upward, and the first one after which a record or block starts is
  // taken. When none fits, the result is 512 bytes or whatever remains of the file, if that is
  // less.
  for (int64_t size : kRawBlockSizes)
    if (at + size <= file.size() && isRecordBoundary(file, at + size)) return size;
  return std::min<int64_t>(kBlockAlignment, file.size() - at);
}

int64_t skipZeros(const ReadOnlyFile& file, int64_t at) {
  std::vector<uint8_t> buffer(kZeroRunBuffer);
  while (at < file.size()) {
    int64_t got = file.readAt(at, buffer.data(), kZeroRunBuffer);
    // A failed read ends the run at the file's end.
    if (got <= 0) return file.size();
    const uint8_t* nonZero = std::find_if(buffer.data(), buffer.data() + got, [](uint8_t b) { return b != 0; });
    at += nonZero - buffer.data();
    // The scan stops at the first non-zero byte. A buffer of all zeros moves on by its full
    // length.
    if (nonZero != buffer.data() + got) return at;
  }
  return file.size();
}

// The next position after `at` where a chunk with a complete code table or a raw block
// starts; the file's size when there is none.
int64_t findNextRecord(const ReadOnlyFile& file, int64_t at) {
  // The buffer holds one window beyond the scan range, so a candidate near the range's end still
  // sees its full 284 bytes.
  std::vector<uint8_t> buffer(kZeroRunBuffer + kRecordWindow);
  for (int64_t base = at; base < file.size(); base += kZeroRunBuffer) {
    int64_t got = file.readAt(base, buffer.data(), static_cast<int64_t>(buffer.size()));
    for (int64_t k = 0; k < std::min(got, kZeroRunBuffer); ++k) {
      uint8_t first = buffer[static_cast<size_t>(k)];
      // Only bytes that can begin a point worth resuming at are tried: the chunk kind byte, or a
      // capital letter that can begin a block type.
      if (first != kChunkRecord && (first < 'A' || first > 'Z')) continue;
      Window window;
      window.size = std::min(got - k, kRecordWindow);
      std::memcpy(window.bytes, buffer.data() + k, static_cast<size_t>(window.size));
      if ((first == kChunkRecord && isChunkStart(window)) || isRawBlock(window)) return base + k;
    }
  }
  return file.size();
}

// Rounds up, so one byte more than a page counts as two pages.
int64_t pagesIn(int64_t bytes) { return (bytes + kPageSize - 1) / kPageSize; }

}  // namespace

std::unique_ptr<LogicalStream> LogicalStream::open(const std::string& path, std::vector<DamageNote>& notes) {
  std::optional<ReadOnlyFile> opened = ReadOnlyFile::open(path);
  if (!opened) return nullptr;
  auto file = std::make_shared<const ReadOnlyFile>(std::move(*opened));
  std::unique_ptr<LogicalStream> stream(new LogicalStream(path, file));
  uint8_t magic[8] = {};
  // The read's byte count is passed as the size, so a file shorter than eight bytes is never taken
  // as compressed.
  if (isCompressedBackup(magic, file->readAt(0, magic, sizeof magic))) {
    stream->compressed_ = true;
    stream->readRecords(notes);
  } else if (file->size() > 0) {
    // An empty uncompressed file gets no pieces.
    stream->pieces_.push_back(StreamPiece{0, file->size(), 0, file->size(), false});
  }
  return stream;
}

void LogicalStream::readRecords(std::vector<DamageNote>& notes) {
  const ReadOnlyFile& file = *file_;
  int64_t logical = 0;
  int64_t at = kCompressedFileHeaderSize;
  while (at < file.size()) {
    Window window = readWindow(file, at);
    if (window.size == 0) break;
    // A raw block goes into the stream as it stands, so its logical and stored sizes are equal.
    if (isRawBlock(window)) {
      int64_t size = rawBlockSize(file, at);
      pieces_.push_back(StreamPiece{logical, size, at, size, false});
      logical += size;
      at += size;
      continue;
    }
    // A zero byte cannot start a record kind or a block type, so a run of zeros is skipped without
    // a note.
    if (window.bytes[0] == 0) {
      at = skipZeros(file, at);
      continue;
    }
    std::optional<RecordHeader> record = decodeRecordHeader(window.bytes, window.size);
    // A record whose stated size runs past the file ends the scan with a note. Its decoded size,
    // which is 0 unless it is a chunk, gives the pages lost.
    if (record && at + record->totalSize > file.size()) {
      notes.push_back({path_, at, "the file ends inside a compressed record", pagesIn(record->decodedSize)});
      break;
    }
    if (record && record->kind == kChunkRecord) {
      // The piece's file offset points past the 28-byte chunk header, at the stored XPRESS bytes.
      pieces_.push_back(StreamPiece{logical, record->decodedSize, at + kChunkHeaderSize, record->storedLength, true});
      logical += record->decodedSize;
      at += record->totalSize;
      continue;
    }
    // Padding and index records add nothing to the decoded stream.
    if (record) {
      at += record->totalSize;
      continue;
    }
    int64_t next = findNextRecord(file, at + 1);
    notes.push_back({path_, at,
                     "unreadable bytes where a compressed record should start, up to offset " + std::to_string(next) +
                         "; later offsets in the decoded stream are estimated",
                     pagesIn(kAssumedLostChunk)});
    // Unreadable bytes are taken to have held one full chunk, so logical advances by that much and
    // leaves a gap. Reads into the gap fail, and later offsets are estimates.
    logical += kAssumedLostChunk;
    at = next;
  }
}

int64_t LogicalStream::pieceAt(int64_t offset) const {
  // Finds the last piece starting at or before offset. Gives -1 when offset lies before every
  // piece or past that piece's end. With pieces of 100 bytes at 0 and 200, offset 150 gives -1 and
  // offset 250 gives 1.
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                [](int64_t value, const StreamPiece& piece) { return value < piece.logicalOffset; });
  if (after == pieces_.begin()) return -1;
  const StreamPiece& piece = *(after - 1);
  if (offset >= piece.logicalOffset + piece.length) return -1;
  return after - 1 - pieces_.begin();
}

int64_t LogicalStream::nextHeld(int64_t offset) const {
  // An offset in a gap gives the start of the next piece. An offset past all pieces gives the
  // stream's size.
  if (pieceAt(offset) >= 0) return offset;
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                [](int64_t value, const StreamPiece& piece) { return value < piece.logicalOffset; });
  return after == pieces_.end() ? size() : after->logicalOffset;
}

bool LogicalStream::loadPiece(size_t index, uint8_t* out, XpressDecoder& decoder) const {
  if (index >= pieces_.size()) return false;
  const StreamPiece& piece = pieces_[index];
  // A raw read succeeds only when the file returns the full length; out must hold the piece's
  // length in bytes.
  if (!piece.compressed) return file_->readAt(piece.fileOffset, out, piece.length) == piece.length;
  std::vector<uint8_t> stored(static_cast<size_t>(piece.storedLength));
  if (file_->readAt(piece.fileOffset, stored.data(), piece.storedLength) != piece.storedLength) return false;
  return decoder.decode(stored.data(), stored.size(), out, static_cast<size_t>(piece.length));
}

std::shared_ptr<const std::vector<uint8_t>> LogicalStream::decodedPiece(size_t index) const {
  std::unique_ptr<XpressDecoder> decoder;
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    auto cached = std::find_if(cache_.begin(), cache_.end(), [&](const CachedChunk& c) { return c.piece == index; });
    if (cached != cache_.end()) {
      // A hit is moved to the back, so the front always holds the least recently used chunk.
      CachedChunk hit = *cached;
      cache_.erase(cached);
      cache_.push_back(hit);
      return hit.bytes;
    }
    // A pooled decoder is taken under the lock, but decoding runs unlocked. A new decoder is made
    // when the pool is empty.
    if (!idleDecoders_.empty()) {
      decoder = std::move(idleDecoders_.back());
      idleDecoders_.pop_back();
    }
  }
  if (!decoder) decoder = std::make_unique<XpressDecoder>();
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(pieces_[index].length));
  bool decoded = loadPiece(index, bytes->data(), *decoder);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  idleDecoders_.push_back(std::move(decoder));
  // The decoder goes back to the pool either way. A failed decode is not cached, so a later call
  // tries it again.
  if (!decoded) return nullptr;
  // A full cache drops its front entry, the least recently used chunk.
  if (cache_.size() == kCachedChunks) cache_.erase(cache_.begin());
  cache_.push_back(CachedChunk{index, bytes});
  return bytes;
}

bool LogicalStream::copyFromPiece(size_t index, int64_t from, int64_t length, uint8_t* out) const {
  const StreamPiece& piece = pieces_[index];
  // from and length must lie inside the piece, as read ensures. Raw pieces bypass the cache and
  // read the file directly.
  if (!piece.compressed) return file_->readAt(piece.fileOffset + from, out, length) == length;
  std::shared_ptr<const std::vector<uint8_t>> bytes = decodedPiece(index);
  if (!bytes) return false;
  std::memcpy(out, bytes->data() + from, static_cast<size_t>(length));
  return true;
}

bool LogicalStream::read(int64_t offset, int64_t length, uint8_t* out) const {
  if (offset < 0 || length < 0) return false;
  while (length > 0) {
    int64_t index = pieceAt(offset);
    if (index < 0) return false;
    const StreamPiece& piece = pieces_[static_cast<size_t>(index)];
    int64_t from = offset - piece.logicalOffset;
    // A read that spans pieces is copied one piece at a time. Any gap or failed piece fails the
    // whole read, possibly after part of out has been written.
    int64_t take = std::min(length, piece.length - from);
    if (!copyFromPiece(static_cast<size_t>(index), from, take, out)) return false;
    offset += take;
    out += take;
    length -= take;
  }
  return true;
}

int64_t LogicalStream::readPageHeaders(int64_t offset, int64_t count, uint8_t* headers) const {
  // Only an uncompressed file, whose single piece holds offset, goes to the file's batched
  // page-header read. Otherwise each header is read on its own, and the count read before the
  // first failure is returned.
  if (!compressed_ && pieceAt(offset) == 0) {
    std::vector<uint8_t> scratch(kPageSize - kPageHeaderSize);
    return file_->readPageHeaders(offset, count, kPageSize, kPageHeaderSize, headers, scratch.data());
  }
  for (int64_t k = 0; k < count; ++k)
    if (!read(offset + k * kPageSize, kPageHeaderSize, headers + k * kPageHeaderSize)) return k;
  return count;
}

}  // namespace orodorev::backup
