/*
 * Decodes allocation-map pages. The base class keeps up to one interval of the extent bitmap from
 * slot 1. IamPage also reads the slot-0 header for the eight single-page pointers and the interval
 * start. extentList turns set bits into page ranges relative to the mapped interval, clipped to
 * the file's extent count, and extentPages expands one range into page ids.
 */
#include "storage/AllocationMap.h"

#include <algorithm>

#include "storage/DatabaseFile.h"

namespace orodorev {
namespace {

constexpr int kMaxBitmapBytes = kExtentsPerInterval / 8;
constexpr int kStartPageOffset = 36;
constexpr int kSinglePagesOffset = 42;
constexpr int kPagePointerSize = 6;

// A pointer is six bytes: a 32-bit page number at offset and a 16-bit file id at offset+4. A
// pointer that would run past the record yields nothing.
std::optional<PageId> readPagePointer(const RecordBytes& fixed, int offset) {
  ByteView view(fixed.data(), static_cast<int64_t>(fixed.size()));
  if (!view.holds(offset, kPagePointerSize)) return std::nullopt;
  return PageId{view.i16(offset + 4), view.i32(offset)};
}

}  // namespace

ExtentAllocationMap::ExtentAllocationMap(PageBuffer buffer, const DatabaseFile* file)
    : PrimaryRecordPage(std::move(buffer), file) {
  const CPrimaryRecord* bitmap = records().size() >= 2 ? record(1) : nullptr;
  if (!bitmap || !bitmap->fixedData) return;
  // At most kMaxBitmapBytes (7988) bytes are kept, so bitCount never exceeds 63904. Without slot 1
  // or its fixed data, the bitmap stays empty and bitCount stays 0.
  size_t bytes = std::min<size_t>(bitmap->fixedData->size(), kMaxBitmapBytes);
  bitmap_.assign(bitmap->fixedData->begin(), bitmap->fixedData->begin() + static_cast<std::ptrdiff_t>(bytes));
  bitCount = static_cast<int32_t>(bytes * 8);
}

uint8_t ExtentAllocationMap::bitmapByte(int64_t extent) const {
  if (extent < 0 || extent / 8 >= static_cast<int64_t>(bitmap_.size())) return 0;
  return bitmap_[static_cast<size_t>(extent / 8)];
}

bool ExtentAllocationMap::allocated(int64_t extent) const {
  // Example: extent 13 reads byte 1 and tests bit 5.
  return (bitmapByte(extent) >> (extent % 8)) & 1;
}

PageId ExtentAllocationMap::intervalStart() const {
  PageId own = header().thisPage;
  // Rounds the page's own number down to an interval boundary: page 600000 gives start 511232.
  return PageId{own.fileId, own.pageNumber / kPagesPerInterval * kPagesPerInterval};
}

IamPage::IamPage(PageBuffer buffer, const DatabaseFile* file)
    : ExtentAllocationMap(std::move(buffer), file) {
  const CPrimaryRecord* iamHeader = record(0);
  if (!iamHeader || !iamHeader->fixedData) return;
  for (int k = 0; k < 8; ++k)
    if (auto pointer = readPagePointer(*iamHeader->fixedData, kSinglePagesOffset + kPagePointerSize * k))
      singlePages[static_cast<size_t>(k)] = *pointer;
  auto start = readPagePointer(*iamHeader->fixedData, kStartPageOffset);
  // The header's start is accepted only with a positive file id and a non-negative page number on
  // an interval boundary; otherwise extentList falls back to intervalStart.
  if (start && start->fileId > 0 && start->pageNumber >= 0 && start->pageNumber % kPagesPerInterval == 0)
    mappedInterval = start;
}

std::vector<ExtentEntry> extentList(ExtentAllocationMap& map) {
  PageId base = map.intervalStart();
  if (map.mappedInterval) base = *map.mappedInterval;
  int64_t fileExtents = map.file() ? map.file()->extentCountOf(base.fileId) : 0;
  // Scanning stops at the bitmap's bit count or at the file's extents past the base, whichever is
  // fewer. A base beyond the file's end gives a non-positive limit and no entries.
  int64_t limit = std::min<int64_t>(map.bitCount, fileExtents - base.pageNumber / kPagesPerExtent);
  std::vector<ExtentEntry> extents;
  for (int64_t i = 0; i < limit; ++i) {
    // Most bytes of a large file's maps are empty: skip them whole.
    if (i % 8 == 0 && map.bitmapByte(i) == 0) {
      // Together with the loop's ++i, this lands on the first extent of the next byte; the test
      // only fires at byte boundaries.
      i += 7;
      continue;
    }
    if (!map.allocated(i)) continue;
    int32_t first = base.pageNumber + static_cast<int32_t>(i) * kPagesPerExtent;
    extents.push_back({0, {base.fileId, first}, {base.fileId, first + kPagesPerExtent - 1}});
  }
  // Stores the count on the map as a side effect.
  map.allocatedExtentCount = static_cast<int32_t>(extents.size());
  return extents;
}

std::vector<PageId> extentPages(ExtentEntry& entry) {
  // pageCount is recomputed from the range, and an inverted range yields no pages.
  entry.pageCount = entry.last.pageNumber - entry.first.pageNumber + 1;
  std::vector<PageId> pages;
  if (entry.pageCount <= 0) return pages;
  pages.reserve(static_cast<size_t>(entry.pageCount));
  for (int32_t n = entry.first.pageNumber; n <= entry.last.pageNumber; ++n)
    pages.push_back({entry.first.fileId, n});
  return pages;
}

}  // namespace orodorev
