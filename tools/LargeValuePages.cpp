/*
 * Places large values on the text pages of one unit as the values arrive. place() puts one record
 * on the open page and starts a new page when the record does not fit. newPage() writes the
 * previous page to the file before taking the unit's next page, so only one page is held in memory
 * at a time. placeData cuts a value into data records and returns their links; textPointer and
 * inRowRoot build on it and give each value a fresh blob id.
 */
#include "tools/LargeValuePages.h"

#include <algorithm>

#include "tools/LargeValueStore.h"
#include "tools/RecordBuilder.h"

namespace orodorev::sample {
namespace {

// Blob ids start here and advance by kBlobIdStep for each value.
constexpr uint64_t kFirstBlobId = 0x0000000100000000;
constexpr uint16_t kDataType = 3;
constexpr uint16_t kLargeRootType = 5;
constexpr uint8_t kInRowRootType = 4;
constexpr size_t kMaxDataPiece = 8000;
// A piece shorter than this starts on a new page rather than at the end of this one.
constexpr size_t kSmallestPiece = 512;
constexpr size_t kRecordOverhead = 2 + 4;  // slot and record prefix
constexpr size_t kLobHeader = 10;           // blob id and type
// A large root records at least this many links as its maximum, and more when the value has more
// links.
constexpr uint16_t kRootMaxLinks = 5;

}  // namespace

LargeValuePages::LargeValuePages(UnitPages& pages, SparsePageFile& file, int32_t headerObjectId, uint16_t headerIndexId)
    : pages_(pages), file_(file), objectId_(headerObjectId), indexId_(headerIndexId), nextBlobId_(kFirstBlobId) {}

// pageCount_ counts every page opened, so pages() also counts one that is still open.
void LargeValuePages::newPage() {
  if (open_) file_.write(openNumber_, open_->finish());
  openNumber_ = pages_.next();
  ++pageCount_;
  open_.emplace(kTextMixPage, openNumber_);
  open_->owner(objectId_, indexId_);
}

std::pair<PageAddress, uint16_t> LargeValuePages::place(const Bytes& payload) {
  Bytes record = textRecord(payload);
  // The extra 2 bytes are the record's slot entry.
  if (!open_ || record.size() + 2 > open_->freeBytes()) newPage();
  uint16_t slot = open_->addRecord(record);
  return {{openNumber_, kPrimaryFileId}, slot};
}

std::vector<LargeValuePages::Link> LargeValuePages::placeData(uint64_t blobId, const Bytes& value) {
  std::vector<Link> links;
  size_t done = 0;
  // Each piece is the smallest of what is left, 8000 bytes, and the open page's room after the 6
  // bytes of overhead and the 10-byte header. A piece under 512 bytes that is not the value's
  // whole remainder goes to a new page instead. For example, with 300 bytes free and 5000 left,
  // the room is 284 and a new page starts; with 200 left, the 200 bytes go on this page.
  while (done < value.size()) {
    size_t room = open_ ? open_->freeBytes() : 0;
    room = room > kRecordOverhead + kLobHeader ? room - kRecordOverhead - kLobHeader : 0;
    size_t piece = std::min({value.size() - done, kMaxDataPiece, room});
    if (piece < std::min(kSmallestPiece, value.size() - done)) {
      newPage();
      continue;
    }
    ByteWriter payload;
    payload.u64(blobId).u16(kDataType);
    payload.bytes(Bytes(value.begin() + static_cast<std::ptrdiff_t>(done),
                        value.begin() + static_cast<std::ptrdiff_t>(done + piece)));
    auto [page, slot] = place(payload.data());
    done += piece;
    // Ends are cumulative; for example, pieces of 284 and 8000 bytes give ends of 284 and 8284.
    links.push_back({static_cast<uint32_t>(done), page, slot});
  }
  return links;
}

Bytes LargeValuePages::textPointer(const Bytes& value) {
  uint64_t blobId = nextBlobId_;
  nextBlobId_ += kBlobIdStep;
  Bytes root;
  // Data records are placed before the root, so the root lands after them, on the open page or a
  // later one.
  if (value.size() <= kSmallRootDataArea) {
    root = smallRootPayload(blobId, value);
  } else {
    std::vector<Link> links = placeData(blobId, value);
    ByteWriter payload;
    payload.u64(blobId).u16(kLargeRootType);
    payload.u16(std::max(kRootMaxLinks, static_cast<uint16_t>(links.size()))).u16(static_cast<uint16_t>(links.size()));
    payload.u16(0).u32(0);
    for (const Link& link : links) payload.u32(link.end).i32(link.page.page).i16(link.page.file).u16(link.slot);
    root = payload.data();
  }
  auto [page, slot] = place(root);
  return ByteWriter().u64(blobId).i32(page.page).i16(page.file).u16(slot).data();
}

Bytes LargeValuePages::inRowRoot(const Bytes& value) {
  uint64_t blobId = nextBlobId_;
  nextBlobId_ += kBlobIdStep;
  ByteWriter root;
  // The timestamp field holds the blob id shifted right by 16 bits, so the first id gives 0x10000.
  root.u8(kInRowRootType).u8(0).u16(0).u32(0).u32(static_cast<uint32_t>(blobId >> 16));
  for (const Link& link : placeData(blobId, value)) root.u32(link.end).i32(link.page.page).i16(link.page.file).u16(link.slot);
  return root.data();
}

// Resetting open_ makes a second call do nothing, and a value placed afterwards starts a new page.
void LargeValuePages::finish() {
  if (open_) file_.write(openNumber_, open_->finish());
  open_.reset();
}

}  // namespace orodorev::sample
