/*
 * Hands out whole extents to allocation units and records how far each extent is filled. The
 * constructor reserves the structural extents and starts one cursor per interval. take picks an
 * interval from how many extents the unit already has, scans it from its cursor, and moves to
 * later intervals while they are full. UnitPages::next gives a unit its planned first page, then
 * the pages of each extent taken, one at a time, recording each through markUsed.
 */
#include "tools/ExtentAllocator.h"

#include <algorithm>

#include "tools/AllocationPages.h"

namespace orodorev::sample {
namespace {

constexpr int64_t kExtentsPerInterval = kExtentsPerMap;
constexpr int64_t kCatalogExtents = 8;  // pages 0 to 63: file structures, boot page, catalog

}  // namespace

ExtentAllocator::ExtentAllocator(int64_t pageCount, int32_t spreadRun)
    : pageCount_(pageCount),
      spreadRun_(spreadRun),
      intervalCount_(static_cast<int32_t>((pageCount + kPagesPerMap - 1) / kPagesPerMap)),
      owners_(static_cast<size_t>(pageCount / kPagesPerExtent), kFree),
      used_(owners_.size(), 0) {
  // reserve ignores extents past the end, so a small file still constructs.
  for (int64_t e = 0; e < kCatalogExtents; ++e) reserve(e);
  for (int32_t interval = 0; interval < intervalCount_; ++interval) {
    reserve(interval * kExtentsPerInterval);
    // Interval 0's second extent is not reserved; only later intervals keep one for IAM pages.
    if (interval > 0) reserve(interval * kExtentsPerInterval + 1);
    cursors_.push_back(interval * kExtentsPerInterval);
  }
  for (int64_t pfs = kPagesPerPfs; pfs < pageCount; pfs += kPagesPerPfs) reserve(pfs / kPagesPerExtent);
}

void ExtentAllocator::reserve(int64_t extent) {
  if (extent < extentCount()) owners_[static_cast<size_t>(extent)] = kReserved;
}

int64_t ExtentAllocator::freeExtents() const {
  return static_cast<int64_t>(std::count(owners_.begin(), owners_.end(), kFree));
}

int32_t ExtentAllocator::take(uint8_t unit, int64_t unitExtentsSoFar) {
  int32_t interval = 0;
  // Example: spreadRun 4 and eight extents so far pick interval 2, clipped to the last interval.
  if (spreadRun_ > 0)
    interval = static_cast<int32_t>(std::min<int64_t>(unitExtentsSoFar / spreadRun_, intervalCount_ - 1));
  // A full interval hands over to the next one.
  for (; interval < intervalCount_; ++interval) {
    int64_t end = std::min<int64_t>((interval + 1) * kExtentsPerInterval, extentCount());
    int64_t& cursor = cursors_[static_cast<size_t>(interval)];
    while (cursor < end && owners_[static_cast<size_t>(cursor)] != kFree) ++cursor;
    if (cursor < end) {
      owners_[static_cast<size_t>(cursor)] = unit;
      return static_cast<int32_t>(cursor * kPagesPerExtent);
    }
  }
  throw FileFull();
}

void ExtentAllocator::markUsed(int32_t page) {
  auto extent = static_cast<size_t>(page / kPagesPerExtent);
  // Keeps the highest page offset plus one, so writing offset 2 after offset 5 still leaves 6.
  used_[extent] = static_cast<uint8_t>(std::max(used_[extent], static_cast<uint8_t>(page % kPagesPerExtent + 1)));
}

int32_t ExtentAllocator::iamPageOf(int32_t interval, int slot) {
  return interval * kPagesPerMap + kPagesPerExtent + slot;
}

int32_t UnitPages::next() {
  ++count_;
  // The first page comes from the catalog plan, so it is neither taken from an extent nor passed
  // to markUsed.
  if (count_ == 1) return firstPage_;
  if (left_ == 0) {
    current_ = allocator_.take(unit_, extents_++);
    left_ = kPagesPerExtent;
  }
  int32_t page = current_++;
  --left_;
  allocator_.markUsed(page);
  return page;
}

}  // namespace orodorev::sample
