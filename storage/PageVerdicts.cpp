/*
 * Keeps two vectors sorted by page: failing pages with their fault bits, and runs of zeroed pages.
 * A new zeroed page or run merges into the run before it when it starts exactly where that run
 * ends in the same file. Insertions find their place with upper_bound, so files passed out of id
 * order still land sorted. faultsOf binary-searches the failed list first, then the last run
 * starting at or before the page.
 */
#include "storage/PageVerdicts.h"

#include <algorithm>
#include <iterator>


namespace orodorev {

void PageVerdicts::record(PageId page, PageFaults faults) {
  if (faults == 0) return;
  // Files are passed over one after another, not always in file id order: a page that
  // comes before the last one goes to its place.
  if (faults != kZeroedPage) {
    // upper_bound places a repeated page after its earlier entry, so a page recorded twice keeps
    // both entries, and faultsOf's lower_bound finds the first.
    auto at = std::upper_bound(failed_.begin(), failed_.end(), page,
                               [](PageId wanted, const auto& entry) { return wanted < entry.first; });
    failed_.emplace(at, page, faults);
    return;
  }
  auto at = std::upper_bound(zeroed_.begin(), zeroed_.end(), page,
                             [](PageId wanted, const PageRun& entry) { return wanted < entry.first; });
  // A run of file 1 from page 10 with count 3 covers 10..12, so page 13 makes it count 4. Page 11
  // recorded again does not match and gets its own run {11, 1} after it.
  if (at != zeroed_.begin()) {
    PageRun& before = *std::prev(at);
    // The sum is taken in 64 bits so a page number plus a count cannot overflow.
    if (before.first.fileId == page.fileId && int64_t{before.first.pageNumber} + before.count == page.pageNumber) {
      ++before.count;
      return;
    }
  }
  zeroed_.insert(at, {page, 1});
}

void PageVerdicts::recordZeroRun(PageId first, int32_t count) {
  if (count <= 0) return;
  auto at = std::upper_bound(zeroed_.begin(), zeroed_.end(), first,
                             [](PageId wanted, const PageRun& entry) { return wanted < entry.first; });
  if (at != zeroed_.begin()) {
    PageRun& before = *std::prev(at);
    if (before.first.fileId == first.fileId && int64_t{before.first.pageNumber} + before.count == first.pageNumber) {
      // A run merges only with the run before it, never with the one after, so runs recorded in
      // reverse page order stay separate entries.
      before.count += count;
      return;
    }
  }
  zeroed_.insert(at, {first, count});
}

void PageVerdicts::clear() {
  failed_.clear();
  zeroed_.clear();
  verified_ = false;
}

std::optional<PageFaults> PageVerdicts::faultsOf(PageId page) const {
  auto failed = std::lower_bound(failed_.begin(), failed_.end(), page,
                                 [](const auto& entry, PageId wanted) { return entry.first < wanted; });
  if (failed != failed_.end() && failed->first == page) return failed->second;
  auto run = std::upper_bound(zeroed_.begin(), zeroed_.end(), page,
                              [](PageId wanted, const PageRun& entry) { return wanted < entry.first; });
  // The only run that can hold the page is the last one starting at or before it. The page is
  // inside when it is in the same file and fewer than count pages past that run's first page.
  if (run == zeroed_.begin()) return std::nullopt;
  --run;
  bool inside = run->first.fileId == page.fileId && page.pageNumber - int64_t{run->first.pageNumber} < run->count;
  return inside ? std::optional<PageFaults>(kZeroedPage) : std::nullopt;
}

}  // namespace orodorev
