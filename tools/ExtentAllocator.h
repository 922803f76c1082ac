#pragma once
// Which allocation unit owns which extent of a file being generated, and how many of
// its pages are used. A byte per extent for the owner and one for the pages used, so
// the bookkeeping of a 10 GiB file stays within half a megabyte.
//
// Every allocation interval (511232 pages) starts with an extent of allocation pages
// (GAM, SGAM, DIFF map, minimal-log map; page 0 of the file holds the file header and
// PFS, boot page and catalog live in the first eight extents). Each extent that holds a
// PFS page (every 8088 pages) is kept for it. The second extent of every later interval
// holds the IAM pages of that interval.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orodorev::sample {

class FileFull : public std::runtime_error {
 public:
  FileFull() : std::runtime_error("the file has no free extent left") {}
};

class ExtentAllocator {
 public:
  static constexpr uint8_t kFree = 0;
  static constexpr uint8_t kReserved = 0xFF;  // allocation pages, catalog and IAM pages

  // `spreadRun` > 0 hands each unit its extents `spreadRun` at a time from one interval
  // after the other (the last interval takes the rest); 0 fills the file in order.
  ExtentAllocator(int64_t pageCount, int32_t spreadRun);

  int64_t pageCount() const { return pageCount_; }
  int64_t extentCount() const { return static_cast<int64_t>(owners_.size()); }
  int32_t intervalCount() const { return intervalCount_; }
  int64_t freeExtents() const;

  // The first page of the next free extent for the unit (1 to 254); throws FileFull.
  int32_t take(uint8_t unit, int64_t unitExtentsSoFar);
  void markUsed(int32_t page);

  uint8_t ownerOf(int64_t extent) const { return owners_[static_cast<size_t>(extent)]; }
  int usedPagesOf(int64_t extent) const { return used_[static_cast<size_t>(extent)]; }

  // Where a unit's IAM page for a later interval lives.
  static int32_t iamPageOf(int32_t interval, int slot);
  static constexpr int kIamSlotsPerInterval = 8;

 private:
  void reserve(int64_t extent);

  int64_t pageCount_;
  int32_t spreadRun_;
  int32_t intervalCount_;
  std::vector<uint8_t> owners_;
  std::vector<uint8_t> used_;
  std::vector<int64_t> cursors_;  // per interval: the next extent to look at
};

// The pages of one allocation unit in the order it fills them: its first page (a single
// page the catalog planned among the mixed extents), then the pages of the uniform
// extents the allocator gives it.
class UnitPages {
 public:
  UnitPages(ExtentAllocator& allocator, uint8_t unit, int32_t firstPage)
      : allocator_(allocator), unit_(unit), firstPage_(firstPage) {}

  int32_t next();
  int64_t count() const { return count_; }

 private:
  ExtentAllocator& allocator_;
  uint8_t unit_;
  int32_t firstPage_;
  int64_t count_ = 0;
  int64_t extents_ = 0;
  int32_t current_ = 0;
  int left_ = 0;
};

}  // namespace orodorev::sample
