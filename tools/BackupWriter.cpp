/*
 * Writes a tape-format backup through BackupSink. The constructor writes the media header once
 * through Blocks::tape, and each writeSet call emits one set's blocks in a fixed order. Descriptor
 * blocks are built in memory: header() lays down the common header, addStream adds streams, and
 * finish pads the block with SPAD to a boundary in stream offsets before appending it. Data and
 * log streams are sent in pieces instead: alignedStream, then the data, then padAfterData. The
 * endRecord calls set where compressed records break. Blocks keeps setStart_ and control_, which
 * header() and alignedStream read, so they are reset at the start of each set.
 */
#include "tools/BackupWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/Text.h"
#include "backup/BlockHeader.h"
#include "backup/ContainerLayout.h"
#include "backup/SetDescriptor.h"
#include "backup/StreamHeader.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"

namespace orodorev::sample {
namespace {

using namespace orodorev::backup;

constexpr int64_t kDescriptorUnit = 1024;  // descriptor blocks end on multiples of it
// Page p lies in extent p / 8 at slot p % 8.
constexpr int64_t kPagesPerExtent = 8;
constexpr uint8_t kOsId = 14;
constexpr uint8_t kOsVersion = 1;
constexpr uint8_t kUnicodeStrings = 2;
// Length of the log stream, all zeros except a marker in its first four bytes.
constexpr int64_t kLogBytes = 64 * 1024;
constexpr uint16_t kVariableEnd = 2;
constexpr uint16_t kVariableTerminator = 6;
constexpr uint16_t kPadAttribute = 0x80;

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, uint16_t v) { writeU16(b.data() + at, v); }
void put32(Bytes& b, size_t at, uint32_t v) { writeU32(b.data() + at, v); }
// Stores the low 32 bits first, then the high 32 bits.
void put64(Bytes& b, size_t at, uint64_t v) {
  writeU32(b.data() + at, static_cast<uint32_t>(v));
  writeU32(b.data() + at + 4, static_cast<uint32_t>(v >> 32));
}

// Appends UTF-16 text to a structure and points the (size, offset) pair at `pair` to it.
void putString(Bytes& b, size_t pair, const std::string& text) {
  // Size is the UTF-16 byte count and offset is the structure's current end, so strings must come
  // after the fixed part is sized. For example, SCIN sized to 120 bytes with databaseName "Sample"
  // gets 12 bytes at offset 120, and serverName then starts at 132.
  std::string units = utf8ToUtf16le(text);
  put16(b, pair, static_cast<uint16_t>(units.size()));
  put16(b, pair + 2, static_cast<uint16_t>(b.size()));
  b.insert(b.end(), units.begin(), units.end());
}

void putLsn(Bytes& b, size_t at, const LogSequenceNumber& lsn) {
  put32(b, at, lsn.file);
  put32(b, at + 4, lsn.block);
  put16(b, at + 8, lsn.slot);
}

Bytes streamHeader(const char* id, int64_t length, uint16_t formatAttributes = 0) {
  Bytes header(kStreamHeaderSize);
  std::memcpy(header.data(), id, 4);
  put16(header, 6, formatAttributes);
  put64(header, 8, static_cast<uint64_t>(length));
  // The check word is computed last, after every other header field is set.
  put16(header, 20, wordXor(header.data(), kStreamHeaderWords));
  return header;
}

// One SCIN structure followed by one SFIN per file. withFinish adds the finish date and is set
// only for the copy written in MSLS.
Bytes configStream(const BackupSetOptions& set, bool withFinish) {
  Bytes scin(120);
  std::memcpy(scin.data(), "SCIN", 4);
  put32(scin, 8, 0x200);
  put16(scin, 24, static_cast<uint16_t>(set.build));
  scin[26] = static_cast<uint8_t>(set.versionMinor);
  scin[27] = static_cast<uint8_t>(set.versionMajor);
  putLsn(scin, 32, set.checkpointLsn);
  putLsn(scin, 42, set.checkpointLsn);
  putLsn(scin, 52, set.checkpointLsn);
  putLsn(scin, 62, set.databaseBackupLsn);
  encodeTapeDate(set.created, scin.data() + 72);
  encodeTapeDate(set.started, scin.data() + 77);
  if (withFinish) encodeTapeDate(set.finished, scin.data() + 82);
  scin[91] = 110;
  put16(scin, 94, set.databaseVersion);
  putString(scin, 104, set.databaseName);
  putString(scin, 108, set.serverName);
  // The structure's own size is written after putString has grown it, so it includes the strings.
  put32(scin, 4, static_cast<uint32_t>(scin.size()));
  Bytes stream = scin;
  for (const BackedUpFile& file : set.files) {
    Bytes sfin(144);
    std::memcpy(sfin.data(), "SFIN", 4);
    // Log and data files get different values at offsets 8 and 28.
    put32(sfin, 8, file.isLog ? 0x0C : 0x84);
    put32(sfin, 16, kPageSize);
    put32(sfin, 20, static_cast<uint32_t>(file.fileId));
    put32(sfin, 28, file.isLog ? 2 : 1);
    put64(sfin, 40, static_cast<uint64_t>(file.sizeBytes));
    putString(sfin, 48, file.logicalName);
    putString(sfin, 52, file.physicalName);
    put32(sfin, 4, static_cast<uint32_t>(sfin.size()));
    stream.insert(stream.end(), sfin.begin(), sfin.end());
  }
  return stream;
}

}  // namespace

// Lays out descriptor blocks: each a common header, its own fields, streams on 4-byte
// boundaries, and an SPAD stream that pads it to a multiple of kDescriptorUnit.
class BackupWriter::Blocks {
 public:
  Blocks(BackupSink& sink, const BackupMediaOptions& media) : sink_(sink), media_(media) {}

  // The TAPE block is padded to the media block size, not the descriptor unit. The record is ended
  // so that the raw SFMB block follows a closed record.
  void tape() {
    Bytes block = header("TAPE", 0);
    block.resize(94, 0);
    put32(block, 52, 0x1F3F94FA);
    put16(block, 60, 1);
    put16(block, 84, static_cast<uint16_t>(kDescriptorUnit));
    block[93] = 1;
    putString(block, 80, "Microsoft SQL Server");
    Bytes raid(32);
    put16(raid, 0, 0x053B);
    std::memcpy(raid.data() + 2, media_.mediaSetId.data(), media_.mediaSetId.size());
    put16(raid, 20, 1);
    put16(raid, 22, 1);
    put16(raid, 24, 1);
    addStream(block, "RAID", raid);
    finish(block, media_.blockSize);
    sink_.endRecord();
    filemark();
  }

  void filemark() {
    // For 1024-byte media the filemark takes kBlockAlignment bytes; otherwise it takes one media
    // block.
    int64_t size = media_.blockSize == kDescriptorUnit ? kBlockAlignment : media_.blockSize;
    Bytes block = header("SFMB", 0);
    block.resize(static_cast<size_t>(size), 0);
    put16(block, 8, static_cast<uint16_t>(size));
    sealHeader(block);
    sink_.appendRawBlock(block.data(), size);
  }

  void set(const BackupSetOptions& set, const std::vector<PageFeed>& dataStreams) {
    // Block offsets in header() and the data alignment in alignedStream are both measured from
    // this point; control_ restarts for each set.
    setStart_ = sink_.offset();
    control_ = 0;
    Bytes sset = header("SSET", 0);
    sset.resize(98, 0);
    put32(sset, 52, set.differential ? kDifferentialSetAttribute : kFullSetAttribute);
    put16(sset, 60, 0x1200);
    put16(sset, 62, static_cast<uint16_t>(set.setNumber));
    putString(sset, 64, set.setName);
    putString(sset, 76, set.userName);
    put64(sset, 80, static_cast<uint64_t>(setStart_));
    encodeTapeDate(set.started, sset.data() + 88);
    sset[93] = static_cast<uint8_t>(set.versionMajor);
    sset[97] = 2;
    finish(sset, kDescriptorUnit);

    Bytes volb = header("VOLB", 0);
    finish(volb, kDescriptorUnit);

    Bytes msci = header("MSCI", 0);
    msci.resize(56, 0);
    addStream(msci, "MQCI", configStream(set, false));
    finish(msci, kDescriptorUnit);

    for (const PageFeed& feed : dataStreams) dataStream(feed);

    Bytes mstl = header("MSTL", 0);
    Bytes log(kLogBytes, 0);
    put32(log, 0, 0x4C4F4721);
    // Only the block's header, APAD and stream prefix are sent here; the log body follows as its
    // own record, then SPAD pads to the descriptor unit.
    alignedStream(mstl, "MQTL", kLogBytes, 0);
    sink_.append(log.data(), kLogBytes);
    sink_.endRecord();
    padAfterData();

    Bytes msls = header("MSLS", 0);
    msls.resize(56, 0);
    addStream(msls, "MQCI", configStream(set, true));
    finish(msls, kDescriptorUnit);
    filemark();
    // Marks the next record (ESET) for indexing. Its endRecord below adds the entry, and the
    // following filemark's appendRawBlock writes the index before padding.
    sink_.noteDescriptorRecord(setStart_);
    Bytes eset = header("ESET", 0);
    finish(eset, kDescriptorUnit);
    sink_.endRecord();
    filemark();
  }

 private:
  Bytes header(const char* type, uint32_t attributes) {
    Bytes block(kBlockHeaderSize, 0);
    std::memcpy(block.data(), type, 4);
    put32(block, 4, attributes);
    block[10] = kOsId;
    block[11] = kOsVersion;
    // The block's distance from the set start in kDescriptorUnit units. It is clamped to 0, which
    // covers the TAPE block written before any set.
    put64(block, 20, static_cast<uint64_t>(std::max<int64_t>(0, sink_.offset() - setStart_) / kDescriptorUnit));
    // Each block takes the next control number.
    put32(block, 36, control_++);
    block[48] = kUnicodeStrings;
    return block;
  }

  // Must run after all other header fields are set, because it checksums them.
  static void sealHeader(Bytes& block) { put16(block, 50, wordXor(block.data(), kBlockHeaderWords)); }

  // Rounds the size up to a multiple of kStreamAlignment.
  static void alignBlock(Bytes& block) { block.resize((block.size() + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment, 0); }

  void addStream(Bytes& block, const char* id, const Bytes& data) {
    alignBlock(block);
    // Offset 8 points at the first stream; it is set only by the first stream added.
    if (firstStream(block) == 0) put16(block, 8, static_cast<uint16_t>(block.size()));
    Bytes header = streamHeader(id, static_cast<int64_t>(data.size()));
    block.insert(block.end(), header.begin(), header.end());
    block.insert(block.end(), data.begin(), data.end());
    alignBlock(block);
  }

  static uint16_t firstStream(const Bytes& block) { return readU16(block.data() + 8); }

  // Ends a block with its SPAD stream and sends it out.
  void finish(Bytes& block, int64_t unit) {
    // A block with no streams points offset 8 at the 4-byte aligned spot where SPAD will start.
    if (firstStream(block) == 0) put16(block, 8, static_cast<uint16_t>((block.size() + 3) / 4 * 4));
    alignBlock(block);
    int64_t used = static_cast<int64_t>(block.size()) + kStreamHeaderSize;
    // The end is rounded up in stream offsets. Example with unit 1024: sink offset 2048 and used
    // 320 give end 3072, so the SPAD length is 704.
    int64_t end = (sink_.offset() + used + unit - 1) / unit * unit;
    Bytes pad = streamHeader("SPAD", end - sink_.offset() - used);
    block.insert(block.end(), pad.begin(), pad.end());
    // Sized from the current sink offset, so the block ends exactly on the unit boundary.
    block.resize(static_cast<size_t>(end - sink_.offset()), 0);
    sealHeader(block);
    sink_.append(block.data(), static_cast<int64_t>(block.size()));
  }

  // Sends a block's header, an APAD stream that puts the next stream's data (after
  // its 2-byte prefix) on a block-size boundary from the set's start, that stream's
  // header and prefix; its data follows from the caller, in records of its own.
  void alignedStream(Bytes& block, const char* id, int64_t length, uint16_t formatAttributes) {
    constexpr size_t kPadStreamAt = 60;
    block.resize(kPadStreamAt, 0);
    put16(block, 8, static_cast<uint16_t>(kPadStreamAt));
    // Set-relative offset at which the stream's data would start with an empty APAD: the block
    // header, the APAD and stream headers, and the prefix.
    int64_t dataAt = sink_.offset() + static_cast<int64_t>(kPadStreamAt) + 2 * kStreamHeaderSize + kDataStreamPrefix - setStart_;
    // Example with 4096-byte blocks: dataAt 5000 gives a pad of 3192, and dataAt 8192 gives 0.
    int64_t padLength = (media_.blockSize - dataAt % media_.blockSize) % media_.blockSize;
    Bytes apad = streamHeader("APAD", padLength, kPadAttribute);
    block.insert(block.end(), apad.begin(), apad.end());
    block.resize(block.size() + static_cast<size_t>(padLength), 0);
    Bytes header = streamHeader(id, kDataStreamPrefix + length, formatAttributes);
    block.insert(block.end(), header.begin(), header.end());
    block.resize(block.size() + kDataStreamPrefix, 0);
    sealHeader(block);
    sink_.append(block.data(), static_cast<int64_t>(block.size()));
    // Ends the record so that the stream's data starts a compressed record of its own.
    sink_.endRecord();
  }

  // The SPAD after a data stream runs to the next multiple of kDescriptorUnit.
  void padAfterData() {
    int64_t used = sink_.offset() + kStreamHeaderSize;
    // Example: used 70010 rounds up to end 70656, so 646 zero bytes follow the SPAD header.
    int64_t end = (used + kDescriptorUnit - 1) / kDescriptorUnit * kDescriptorUnit;
    Bytes pad = streamHeader("SPAD", end - used);
    sink_.append(pad.data(), kStreamHeaderSize);
    sink_.appendZeros(end - used);
    sink_.endRecord();
  }

  // The first pass counts extents by counting changes of the (file, extent) key between
  // consecutive pages, so it depends on the feed's order. The second pass fills one extent at a
  // time and writes it on each key change; slots with no page stay zero.
  void dataStream(const PageFeed& feed) {
    int64_t extents = 0;
    std::pair<int16_t, int32_t> last{0, -1};
    feed([&](const BackupPage& page) {
      std::pair<int16_t, int32_t> extent{page.fileId, page.pageNumber / static_cast<int32_t>(kPagesPerExtent)};
      if (extent != last) ++extents;
      last = extent;
    });
    Bytes msda = header("MSDA", 0);
    alignedStream(msda, "MQDA", extents * kPagesPerExtent * kPageSize, kVariableEnd);

    Bytes extent(static_cast<size_t>(kPagesPerExtent * kPageSize), 0);
    bool filled = false;
    last = {0, -1};
    auto flush = [&] {
      // The first key change arrives with nothing filled, so nothing is written then.
      if (filled) sink_.append(extent.data(), static_cast<int64_t>(extent.size()));
      std::fill(extent.begin(), extent.end(), 0);
      filled = false;
    };
    feed([&](const BackupPage& page) {
      std::pair<int16_t, int32_t> key{page.fileId, page.pageNumber / static_cast<int32_t>(kPagesPerExtent)};
      if (key != last) flush();
      last = key;
      std::memcpy(extent.data() + (page.pageNumber % kPagesPerExtent) * kPageSize, page.bytes, kPageSize);
      filled = true;
    });
    flush();
    sink_.endRecord();
    // The stream is closed with a zero-length header carrying the terminator attribute, followed
    // by 2 zero bytes.
    Bytes terminator = streamHeader("MQDA", 0, kVariableTerminator);
    sink_.append(terminator.data(), kStreamHeaderSize);
    sink_.appendZeros(2);
    padAfterData();
  }

  BackupSink& sink_;
  BackupMediaOptions media_;
  int64_t setStart_ = 0;
  uint32_t control_ = 0;
};

BackupWriter::BackupWriter(const std::string& path, const BackupMediaOptions& media)
    : media_(media), sink_(path, media.compressed, media.blockSize), blocks_(std::make_unique<Blocks>(sink_, media_)) {
  // Members are built first, so the file is already created and truncated when an invalid block
  // size throws.
  if (media.blockSize != 1024 && media.blockSize != 4096) throw std::invalid_argument("block size 1024 or 4096");
  blocks_->tape();
}

BackupWriter::~BackupWriter() = default;

void BackupWriter::writeSet(const BackupSetOptions& set, const std::vector<PageFeed>& dataStreams) {
  blocks_->set(set, dataStreams);
}

void BackupWriter::close() { sink_.close(); }

PageFeed pagesFeed(const std::vector<std::vector<uint8_t>>& pages) {
  // Captures the vector by reference, so it must outlive the feed. Each page's file id is read at
  // offset 36 and its number at offset 32.
  return [&pages](const std::function<void(const BackupPage&)>& visit) {
    for (const std::vector<uint8_t>& page : pages)
      visit(BackupPage{readI16(page.data() + 36), readI32(page.data() + 32), page.data()});
  };
}

}  // namespace orodorev::sample
