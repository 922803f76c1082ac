/*
 * Turns a large-value reference into text, xml chunks or a stream by running one LobWalk and
 * finishing what it gathered. readStructure starts from a record the caller holds. readTextPointer
 * follows one address whose records must carry the pointer's blob id. readRootPointer gathers
 * every link of a root into the same walk, so pieces join in link order. streamLargeValue does
 * either, handing pieces to a sink.
 */
#include "rows/LargeObjectReader.h"

#include <algorithm>
#include <memory>

#include "storage/Page.h"
#include "storage/PageVerification.h"

namespace orodorev {
namespace {

constexpr int16_t kLastPlausibleFileId = 1000;
constexpr int16_t kPrimaryFileId = 1;

// Each piece becomes its own chunk with a copied buffer, so chunks keep to record boundaries and
// outlive the gathered value.
void appendChunks(const GatheredValue& value, std::vector<XmlChunk>& chunks) {
  for (const auto& piece : value.pieces) {
    XmlChunk chunk;
    chunk.length = static_cast<int32_t>(piece.size());
    chunk.bytes = std::make_unique<uint8_t[]>(piece.size());
    std::copy(piece.begin(), piece.end(), chunk.bytes.get());
    chunks.push_back(std::move(chunk));
  }
}

// A cut xml value cannot be converted: its chunks are left out and the marker stands
// for it.
// A value some of whose pages could not be read is shown as far as it was read, and
// its row is marked for it.
std::string finishValue(const GatheredValue& value, LobFlags flags,
                        std::vector<XmlChunk>* chunks) {
  if (!value.complete) noteBorrowedPageFaults(kLargeValueFault);
  if (chunks) {
    if (value.cut) return kValueCutMarker;
    appendChunks(value, *chunks);
    return {};
  }
  uint16_t top = value.topStructure.value_or(kNoStructureType);
  // The leaf flag holds only when the first record was itself a small root or data record, not a
  // node above them; the smallRoot flag allows the UTF-16 guess during conversion.
  LargeValueShape shape{top == kSmallRootType || top == kDataType, top == kSmallRootType};
  std::string text = largeValueText(value.joined(), flags, shape);
  return value.cut ? text + kValueCutMarker : text;
}

// Plausible file ids only; a damaged one is taken as the primary file.
PageId linkedPage(PageId page) {
  // The cast makes a negative id large: -1 becomes 65535 and is then read from file 1.
  if (static_cast<uint16_t>(page.fileId) > kLastPlausibleFileId) page.fileId = kPrimaryFileId;
  return page;
}

}  // namespace

std::string readStructure(const TextRecord& record, const DatabaseFile& file, LobFlags flags,
                          std::vector<XmlChunk>* chunks, const LobLimits& limits) {
  // A record without a payload yields empty text with no walk and no fault noted.
  if (!record.payload) return {};
  LobWalk walk(file, limits);
  walk.gatherRecord(record);
  return finishValue(walk.take(), flags, chunks);
}

std::optional<std::string> readTextPointer(const TextPointer& pointer, std::vector<XmlChunk>* chunks,
                                           const LobLimits& limits) {
  if (!pointer.file) return std::string();
  LobWalk walk(*pointer.file, limits);
  // The pointer's timestamp is the blob id that every record of the value must carry.
  if (!walk.gatherAt({pointer.page, pointer.slot}, pointer.timestamp)) {
    noteBorrowedPageFaults(kLargeValueFault);
    return std::string();
  }
  GatheredValue value = walk.take();
  if (value.storedNull) return std::nullopt;
  bool wholeAndEmpty = value.complete && value.size == 0;
  std::string text = finishValue(value, pointer.flags, chunks);
  // With a chunk list, finishValue gives empty text for an uncut value, so this returns " " unless
  // the value was whole and held no bytes.
  return text.empty() && !wholeAndEmpty ? " " : text;
}

std::string readRootPointer(const DatabaseFile& file, ByteView value, LobFlags flags,
                            std::vector<XmlChunk>* chunks, const LobLimits& limits) {
  auto pointer = parseRootPointer(value);
  if (!pointer) return {};
  LobWalk walk(file, limits);
  for (const LobLink& link : pointer->links) {
    // A link with a zero offset is skipped; a link that cannot be followed clears completeness but
    // does not end the loop.
    if (link.offset == 0) continue;
    walk.gatherAt({linkedPage(link.page), link.slot});
  }
  return finishValue(walk.take(), flags, chunks);
}

bool streamLargeValue(const DatabaseFile& file, ByteView reference, const LobPieceSink& sink) {
  LobWalk walk(file);
  // The sink must be set before gathering, because addPiece then sends each piece to it and keeps
  // none.
  walk.streamTo(sink);
  if (isTextPointer(reference)) {
    auto pointer = parseTextPointer(file, reference, {});
    if (!pointer || !walk.gatherAt({pointer->page, pointer->slot}, pointer->timestamp)) return false;
    // This walk uses default limits, so a value larger than the database's files comes back
    // incomplete and gives false.
    return walk.take().complete;
  }
  auto pointer = parseRootPointer(reference);
  if (!pointer) return false;
  for (const LobLink& link : pointer->links)
    if (link.offset != 0) walk.gatherAt({linkedPage(link.page), link.slot});
  return walk.take().complete;
}

}  // namespace orodorev
