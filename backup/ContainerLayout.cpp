/*
 * Follows a logical stream block by block and builds a ContainerLayout of sets and their streams,
 * appending a DamageNote for each thing it skips. For each block it decodes the header, finds the
 * first stream from its offset or by searching, and walks the streams in order. SSET opens a set,
 * ESET closes it, and MQDA, MQTL, MQCI and RAID streams are recorded into the current set or the
 * layout. When a block or stream header cannot be read, findBlock scans forward on 512-byte
 * boundaries for a header that checks out. fileOffsetOf turns stream offsets into file offsets for
 * the notes.
 */
#include "backup/ContainerLayout.h"

#include <algorithm>
#include <cstring>

#include "backup/BlockHeader.h"
#include "backup/StreamHeader.h"
#include "storage/PageHeader.h"

namespace orodorev::backup {
namespace {

// This is the number of bytes read per scanning step. A window is also cut at the end of its
// piece.
constexpr int64_t kScanWindow = 64 * 1024;
// How far into a block whose first-stream offset is damaged its first stream is looked for.
constexpr int64_t kFirstStreamSearch = 8192;
// This caps the streams taken from one block, so a damaged chain of stream lengths cannot keep the
// walk inside one block without end.
constexpr int kMostStreamsPerBlock = 4096;
constexpr int64_t kLargestConfigStream = 1 << 20;
// At most 64 KiB of an SSET block, counted from its header up to its first stream, is read for the
// set descriptor.
constexpr int64_t kLargestSetBlock = 64 * 1024;
// A TAPE block's RAID stream must hold 32 bytes. The media set id is the 16 bytes starting at byte
// 2 of its data.
constexpr int64_t kRaidStreamSize = 32;
constexpr int64_t kMediaSetIdOffset = 2;

// Rounds up to a multiple of alignment: alignUp(513, 512) is 1024, and alignUp(512, 512) is 512.
int64_t alignUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

class ContainerWalker {
 public:
  ContainerWalker(const LogicalStream& stream, std::vector<DamageNote>& notes) : stream_(stream), notes_(notes) {}

  // Every pass moves pos forward by at least one byte, so the walk ends even when walkBlock or
  // findBlock gives back pos or an earlier offset.
  ContainerLayout run() {
    int64_t pos = 0;
    while (pos < stream_.size()) {
      int64_t next = walkBlock(pos);
      // A result of -1 means no block header reads at pos. The range up to the next block found is
      // noted as skipped.
      if (next < 0) {
        next = findBlock(pos + 1);
        noteSkipped(pos, next);
      }
      pos = std::max(next, pos + 1);
    }
    return std::move(layout_);
  }

 private:
  std::optional<BlockHeader> blockAt(int64_t pos) const {
    uint8_t bytes[kBlockHeaderSize];
    // A read that touches a gap between pieces, or a chunk that fails to decode, gives no header.
    if (!stream_.read(pos, kBlockHeaderSize, bytes)) return std::nullopt;
    return decodeBlockHeader(bytes, kBlockHeaderSize);
  }

  std::optional<StreamHeader> streamAt(int64_t at) const {
    uint8_t bytes[kStreamHeaderSize];
    if (!stream_.read(at, kStreamHeaderSize, bytes)) return std::nullopt;
    return decodeStreamHeader(bytes, kStreamHeaderSize);
  }

  // Where blocks resume after damage: a header whose checksum holds, or whose first
  // stream's header (with a checksum of its own) reads where it points.
  static bool isBlockStart(const uint8_t* bytes, int64_t available) {
    std::optional<BlockHeader> block = decodeBlockHeader(bytes, available);
    if (!block) return false;
    if (block->checksumMatches) return true;
    int64_t first = block->firstStreamOffset;
    // Clamping first to available keeps the pointer inside the given bytes. A first offset beyond
    // them leaves zero bytes for the stream-header decode.
    return first >= kBlockHeaderSize && decodeStreamHeader(bytes + std::min(first, available), available - std::min(first, available));
  }

  // The next 512-aligned offset from `from` on where a block with a sound header starts.
  int64_t findBlock(int64_t from) const {
    std::vector<uint8_t> window(static_cast<size_t>(kScanWindow));
    // Candidates are only multiples of 512 counted from the stream's start, because every block
    // begins on one.
    int64_t pos = alignUp(from, kBlockAlignment);
    while (pos < stream_.size()) {
      int64_t held = stream_.nextHeld(pos);
      // Gaps that no piece covers are jumped over, resuming at the next aligned offset at or after
      // where the next piece starts.
      if (held != pos) {
        pos = alignUp(held, kBlockAlignment);
        continue;
      }
      int64_t length = std::min(kScanWindow, stream_.size() - pos);
      int64_t piece = stream_.pieceAt(pos);
      const StreamPiece& containing = stream_.pieces()[static_cast<size_t>(piece)];
      // The window is cut at the end of the piece holding pos, so one window never spans two
      // pieces.
      length = std::min(length, containing.logicalOffset + containing.length - pos);
      // A window shorter than a block header, or a failed read, is stepped past one alignment unit
      // at a time.
      if (length < kBlockHeaderSize || !stream_.read(pos, length, window.data())) {
        pos += kBlockAlignment;
        continue;
      }
      // length - k lets isBlockStart look past the header, into the rest of the window, for the
      // first stream.
      for (int64_t k = 0; k + kBlockHeaderSize <= length; k += kBlockAlignment)
        if (isBlockStart(window.data() + k, length - k)) return pos + k;
      // The next window begins just past the last candidate tried. With a 65536-byte window, 65536
      // - 52 + 1 = 65485 rounds up to 65536. With a 600-byte window, 549 rounds up to 1024, after
      // candidates 0 and 512.
      pos += alignUp(std::max<int64_t>(length - kBlockHeaderSize + 1, 1), kBlockAlignment);
    }
    // When no block is found, the stream's size is returned, so the caller's skip runs to the end.
    return stream_.size();
  }

  int64_t searchFirstStream(int64_t pos) const {
    // Tries every even offset past the header, within the first 8192 bytes of the block, for a
    // stream header that decodes. Returns its stream offset, or -1.
    int64_t length = std::min(kFirstStreamSearch, stream_.size() - pos);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(length, 0)));
    // The max above keeps the buffer size from going negative when pos lies near the end.
    if (length <= kBlockHeaderSize || !stream_.read(pos, length, bytes.data())) return -1;
    for (int64_t at = kBlockHeaderSize; at + kStreamHeaderSize <= length; at += 2)
      if (decodeStreamHeader(bytes.data() + at, length - at)) return pos + at;
    return -1;
  }

  // Returns where the next block starts, or -1 when no block can be read at pos.
  int64_t walkBlock(int64_t pos) {
    std::optional<BlockHeader> block = blockAt(pos);
    if (!block) return -1;
    int64_t first = pos + block->firstStreamOffset;
    bool firstReads = block->firstStreamOffset >= kBlockHeaderSize && streamAt(first).has_value();
    // An SFMB block with a sound checksum and no stream at its first offset holds no streams. The
    // walk resumes at the next block found from pos + 512.
    if (block->is("SFMB") && block->checksumMatches && !firstReads) return findBlock(pos + kBlockAlignment);
    // A damaged or too-small first-stream offset falls back to the search.
    if (!firstReads) first = searchFirstStream(pos);
    // With no stream found, a header whose checksum also fails is not taken as a block at all. One
    // whose checksum holds is noted and stepped over.
    if (first < 0) {
      if (!block->checksumMatches) return -1;
      note(pos, "a " + block->typeText() + " block with no readable stream", 0);
      return findBlock(pos + kBlockAlignment);
    }
    if (!block->checksumMatches) note(pos, "the " + block->typeText() + " block's header checksum fails; its streams are read", 0);
    beginBlock(pos, *block, first);
    int64_t next = walkStreams(pos, *block, first);
    // The first TAPE block's extent gives the block size; for example, a TAPE block at 0 whose
    // streams end at 1024 gives 1024.
    if (block->is("TAPE") && layout_.blockSize == 0) layout_.blockSize = next - pos;
    return next;
  }

  void beginBlock(int64_t pos, const BlockHeader& block, int64_t first) {
    if (block.is("SSET")) {
      SetPlace set;
      set.offset = pos;
      // The descriptor lies between the block header and the block's first stream.
      int64_t length = std::min(first - pos, kLargestSetBlock);
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      if (stream_.read(pos, length, bytes.data())) {
        set.descriptor = decodeSetDescriptor(ByteView(bytes.data(), length));
        // descriptorRead records only that the bytes were read, whatever decodeSetDescriptor made
        // of them.
        set.descriptorRead = true;
      }
      layout_.sets.push_back(std::move(set));
    } else if (block.is("ESET") && !layout_.sets.empty()) {
      layout_.sets.back().ended = true;
    }
  }

  int64_t walkStreams(int64_t pos, const BlockHeader& block, int64_t first) {
    int64_t at = first;
    bool afterPad = false;
    for (int count = 0; count < kMostStreamsPerBlock && at < stream_.size(); ++count) {
      std::optional<StreamHeader> header = streamAt(at);
      if (!header) {
        // An unreadable stream header at a 512 boundary where a checksummed block header sits is
        // the normal end of this block's streams.
        if (std::optional<BlockHeader> next = blockAt(at); next && next->checksumMatches && at % kBlockAlignment == 0)
          return at;
        int64_t next = findBlock(at + 1);
        // After an APAD, an unreadable header in an MSDA block is taken to be a data stream's
        // header. Its pages are recovered up to the next block.
        if (afterPad && block.is("MSDA")) {
          recoverDataStream(at, next);
        } else {
          note(at, "an unreadable stream header in the " + block.typeText() + " block; the block's other streams are skipped", 0);
        }
        return next;
      }
      takeStream(block, at, *header);
      // An SPAD stream ends the block: the next block is taken to start right after its data, and
      // never at or before pos.
      if (header->is("SPAD")) return std::max(at + kStreamHeaderSize + header->length, pos + 1);
      // Only the stream just read counts, because any stream other than APAD clears the flag.
      afterPad = header->is("APAD");
      at = nextStreamOffset(at, header->length);
    }
    // If the stream cap is reached, the walk resumes past the last stream it reached.
    return std::max(at, pos + 1);
  }

  void takeStream(const BlockHeader& block, int64_t at, const StreamHeader& header) {
    int64_t data = at + kStreamHeaderSize;
    if (header.is("MQDA") && header.length >= kDataStreamPrefix) {
      DataStreamPlace place;
      place.firstPage = data + kDataStreamPrefix;
      // Slots are whole kPageSize pages after the 2-byte prefix. A length of 2 + 3 * kPageSize
      // gives 3 declared slots. If only 2 whole pages remain before the stream's end, slots is 2
      // and the note counts 1 lost.
      place.declaredSlots = (header.length - kDataStreamPrefix) / kPageSize;
      int64_t present = std::max<int64_t>(0, (stream_.size() - place.firstPage) / kPageSize);
      place.slots = std::min(place.declaredSlots, present);
      if (place.slots < place.declaredSlots)
        note(at, "the file ends inside a data stream", place.declaredSlots - place.slots);
      currentSet(at).dataStreams.push_back(place);
    } else if (header.is("MQTL")) {
      // The log stream's length is cut to what the stream still holds past its data offset.
      currentSet(at).logStreams.push_back({data, std::min(header.length, std::max<int64_t>(0, stream_.size() - data))});
    } else if (header.is("MQCI") && header.length <= kLargestConfigStream) {
      takeConfig(at, data, header.length);
    } else if (header.is("RAID") && block.is("TAPE") && header.length >= kRaidStreamSize) {
      uint8_t bytes[kRaidStreamSize];
      if (stream_.read(data, kRaidStreamSize, bytes))
        std::memcpy(layout_.mediaSetId.data(), bytes + kMediaSetIdOffset, kMediaSetIdSize);
    }
  }

  void takeConfig(int64_t at, int64_t data, int64_t length) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!stream_.read(data, length, bytes.data())) return;
    std::optional<ConfigInfo> config = decodeConfigInfo(ByteView(bytes.data(), length));
    if (!config) {
      note(at, "an unreadable configuration stream", 0);
      return;
    }
    SetPlace& set = currentSet(at);
    // The set's first readable configuration is kept. A later one, the copy at the set's end, only
    // adds its finish date.
    if (!set.config) {
      set.config = std::move(config);
    } else if (config->finishDate) {
      set.config->finishDate = config->finishDate;
    }
  }

  void recoverDataStream(int64_t at, int64_t nextBlock) {
    DataStreamPlace place;
    place.firstPage = at + kStreamHeaderSize + kDataStreamPrefix;
    // The damaged stream is taken to run to the next block, in whole pages; a next block 2.5 pages
    // past firstPage gives 2 slots.
    place.slots = std::max<int64_t>(0, (nextBlock - place.firstPage) / kPageSize);
    place.declaredSlots = place.slots;
    place.headerDamaged = true;
    note(at, "an unreadable data stream header; its pages are taken by their own headers up to the next block", 0);
    currentSet(at).dataStreams.push_back(place);
  }

  SetPlace& currentSet(int64_t at) {
    // Streams that arrive with no open set, either none yet or the last one ended, get a new set
    // at their own offset, noted as lacking a descriptor.
    if (layout_.sets.empty() || layout_.sets.back().ended) {
      SetPlace set;
      set.offset = at;
      layout_.sets.push_back(std::move(set));
      note(at, "streams with no readable set descriptor before them", 0);
    }
    return layout_.sets.back();
  }

  void noteSkipped(int64_t from, int64_t to) {
    if (to <= from) return;
    // Pages count as lost only when the skip falls inside an open set, and only whole pages count:
    // a gap of 3.5 pages counts 3.
    bool insideSet = !layout_.sets.empty() && !layout_.sets.back().ended;
    note(from, "no readable block up to offset " + std::to_string(fileOffsetOf(stream_, to)) + "; the bytes between are skipped",
         insideSet ? (to - from) / kPageSize : 0);
  }

  void note(int64_t at, std::string what, int64_t pagesLost) {
    notes_.push_back({stream_.path(), fileOffsetOf(stream_, at), std::move(what), pagesLost});
  }

  const LogicalStream& stream_;
  std::vector<DamageNote>& notes_;
  ContainerLayout layout_;
};

}  // namespace

int64_t fileOffsetOf(const LogicalStream& stream, int64_t offset) {
  // In an uncompressed file, stream offsets and file offsets are the same.
  if (!stream.compressed()) return offset;
  // An offset in a gap takes the next piece's offset. An offset past every piece takes the last
  // piece's file offset, and with no pieces the result is 0.
  int64_t index = stream.pieceAt(stream.nextHeld(offset));
  if (index < 0) return stream.pieces().empty() ? 0 : stream.pieces().back().fileOffset;
  const StreamPiece& piece = stream.pieces()[static_cast<size_t>(index)];
  // Inside a compressed chunk no exact byte exists, so the offset of the chunk's stored bytes is
  // given. A raw piece maps byte for byte: offset 100 into a raw piece at file offset 4096 gives
  // 4196.
  return piece.compressed ? piece.fileOffset : piece.fileOffset + std::max<int64_t>(0, offset - piece.logicalOffset);
}

ContainerLayout walkContainer(const LogicalStream& stream, std::vector<DamageNote>& notes) {
  return ContainerWalker(stream, notes).run();
}

}  // namespace orodorev::backup
