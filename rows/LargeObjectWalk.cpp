/*
 * Runs a bounded recursive walk over large-value structures and collects the leaf bytes. follow
 * loads a record by address after checking the budget, depth, visited set and record count. walk
 * then dispatches on the record's structure type, walkLinks recurses into a node's children, and
 * addPiece applies the byte limit and stores or streams each piece. All state of one value lives
 * in the LobWalk, so an object serves one value and take() moves it out.
 */
#include "rows/LargeObjectWalk.h"

#include <algorithm>

#include "storage/DatabaseFile.h"

namespace orodorev {

std::vector<uint8_t> GatheredValue::joined() const {
  std::vector<uint8_t> bytes;
  // size already counts every stored piece, so one allocation holds them all.
  bytes.reserve(static_cast<size_t>(size));
  for (const auto& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

namespace {

int64_t fileSetBytes(const DatabaseFile& file) {
  int64_t total = file.fileSize();
  // A secondary file with a negative size adds nothing.
  for (const auto& [fileId, row] : file.secondaryFileMap) total += std::max<int64_t>(row.fileSize, 0);
  return total;
}

}  // namespace

LobWalk::LobWalk(const DatabaseFile& file, LobLimits limits) : file_(file), limits_(limits) {
  // Example: on a file set of 52428800 bytes, the default limit of INT32_MAX is capped to
  // 52428800.
  limits_.maxValueBytes = std::min(limits_.maxValueBytes, fileSetBytes(file));
}

void LobWalk::gatherRecord(const TextRecord& record, std::optional<RecordAddress> address) {
  // Marked visited first, so a link back to this record from below is refused.
  if (address) visited_.insert(*address);
  walk(record, 0);
}

bool LobWalk::gatherAt(RecordAddress address, std::optional<uint64_t> expectedBlobId) {
  bool reached = follow(address, expectedBlobId, 0);
  if (!reached) value_.complete = false;
  return reached;
}

bool LobWalk::follow(RecordAddress address, std::optional<uint64_t> expectedBlobId, int depth) {
  if (budgetSpent_ || depth > limits_.maxDepth) return false;
  // The address counts as visited even when loading it fails below, so a bad address is tried at
  // most once per walk.
  if (!visited_.insert(address).second) return false;
  // Once the record budget is spent, every later follow returns false at once.
  if (recordsWalked_ >= limits_.maxRecords) {
    budgetSpent_ = true;
    return false;
  }
  auto page = loadTextPage(file_, address.page, address.slot);
  if (!page || !isTextPage(page->header())) return false;
  // The record is taken out before the page is dropped, so it outlives its page.
  std::unique_ptr<CRecord> owned = page->takeRecord(address.slot);
  page.reset();
  const auto* record = static_cast<const TextRecord*>(owned.get());
  if (!record || !record->payload) return false;
  // Every record of a value carries its root's blob id; another id means the
  // reference leads into a different value.
  if (expectedBlobId && record->blobId != *expectedBlobId) return false;
  walk(*record, depth);
  return true;
}

void LobWalk::walk(const TextRecord& record, int depth) {
  ++recordsWalked_;
  // Only the first depth-0 record sets the top structure; later root links in readRootPointer
  // leave it as it is.
  if (depth == 0 && !value_.topStructure) value_.topStructure = record.structureType;
  if (!record.payload) {
    value_.complete = false;
    return;
  }
  uint16_t type = record.structureType;
  if (type == kSmallRootType) {
    auto root = SmallRoot::decode(record, &file_);
    if (root) addPiece(std::move(root->data));
    else value_.complete = false;
  } else if (type == kDataType) {
    if (auto leaf = LobSData::decode(record, &file_)) addPiece(std::move(leaf->data));
  } else if (type == kInternalType) {
    auto node = Internal::decode(record, &file_);
    if (node) walkLinks(*node, depth, true);
    else value_.complete = false;
  } else if (isLargeRootType(type)) {
    auto node = LargeRootYukon::decode(record, &file_);
    if (node) walkLinks(*node, depth, false);
    else value_.complete = false;
  } else if (depth == 0 && type == kNullRootType && record.payload->size() >= kLobHeaderSize) {
    value_.storedNull = true;
  } else {
    value_.complete = false;  // no structure a value is built of
  }
}

// A child that cannot be followed ends an Internal node's walk; a large root goes on
// with its other children.
void LobWalk::walkLinks(const LobNode& node, int depth, bool stopAtFailure) {
  if (!node.complete) value_.complete = false;
  for (const LobLink& link : node.links) {
    if (budgetSpent_) break;
    if (!follow({link.page, link.slot}, node.blobId(), depth + 1)) {
      value_.complete = false;
      if (stopAtFailure) break;
    }
  }
}

// A piece that would pass the byte limit is cut to it, and the walk ends there.
void LobWalk::addPiece(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  // Example: with a limit of 16384 and 16000 bytes gathered, an 8040-byte piece keeps 384 bytes,
  // size reaches 16384 and the walk stops with cut set.
  int64_t room = limits_.maxValueBytes - value_.size;
  if (static_cast<int64_t>(bytes.size()) > room) {
    bytes.resize(static_cast<size_t>(std::max<int64_t>(room, 0)));
    budgetSpent_ = true;
    value_.complete = false;
    value_.cut = true;
    // With no room left nothing is stored, but the value is still marked cut.
    if (bytes.empty()) return;
  }
  value_.size += static_cast<int64_t>(bytes.size());
  // Streamed pieces still add to size, so the byte limit holds there too.
  if (sink_) {
    sink_(bytes);
  } else {
    value_.pieces.push_back(std::move(bytes));
  }
}

}  // namespace orodorev
