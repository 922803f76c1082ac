/*
 * Runs one whole-database check. The allocation state first checks its held pages. Then one pass
 * over the visited pages counts each used page against its owner's summary and reports each page
 * that has any fault bit. Data and index pages with a usable header are kept for a chain walk
 * after the pass. Allocation faults and chain faults are then added, and every fault is stably
 * sorted by page. A Checker is single-use, because run moves its report and chain list out.
 */
#include "run/DatabaseCheck.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/ApplicationState.h"
#include "catalog/PageOwners.h"
#include "storage/ByteOrder.h"
#include "storage/PageChains.h"
#include "storage/SequentialHeaderReader.h"

namespace orodorev {
namespace {

// The fault bits that make header fields unreadable. Owner lookup, the row count and chain
// gathering all refuse a page that has any of these bits.
constexpr PageFaults kHeaderUnusable = kHeaderFault | kPageTypeFault | kPageIdFault | kZeroedPage;

// The owner a page header names, when the header can be believed.
std::optional<OwnerKey> headerOwner(const uint8_t* header, PageFaults faults) {
  // With an unusable header no owner comes back, so the page counts under the empty name unless
  // the allocation state names a holder.
  if (faults & kHeaderUnusable) return std::nullopt;
  return OwnerKey{readI32(header + 24), readI16(header + 6)};
}

int64_t recordsListed(const uint8_t* header) {
  // The 16-bit value at offset 22 minus the one at offset 58, where a negative value at 58 counts
  // as 0, with the result floored at 0. For example, 10 and 3 give 7, 10 and -4 give 10, and 3 and
  // 10 give 0.
  return std::max<int64_t>(readI16(header + 22) - std::max<int16_t>(readI16(header + 58), 0), 0);
}

class Checker {
 public:
  Checker(const DatabaseFile& file, const Catalog& catalog, FramePort& frame)
      : file_(file), owners_(catalog), frame_(frame), state_(file) {}

  // checkHeldPages runs before the pass. The pass then fills failing_, so the chain faults can be
  // filtered against it afterwards.
  DatabaseCheckReport run() {
    state_.checkHeldPages();
    passOverFiles();
    for (const AllocationFault& fault : state_.faults()) add(fault.page, fault.owner, fault.problem);
    // A chain fault on a page the pass already reported is dropped, so that page keeps only the
    // fault from its own checks.
    for (const AllocationFault& fault : checkPageChains(std::move(chainPages_)))
      if (!failing_.count(fault.page)) add(fault.page, fault.owner, fault.problem);
    // The sort is stable, so faults of one page keep their insertion order: the page's own fault,
    // then allocation faults, then chain faults.
    std::stable_sort(report_.faults.begin(), report_.faults.end(),
                     [](const CheckFault& a, const CheckFault& b) { return a.page < b.page; });
    // objects_ is keyed by name, so summaries come out in name order.
    for (auto& [name, summary] : objects_) report_.objects.push_back(summary);
    return std::move(report_);
  }

 private:
  void add(PageId page, std::optional<OwnerKey> owner, std::string problem) {
    report_.faults.push_back({page, owner ? owners_.nameOf(*owner) : std::string(), std::move(problem)});
  }

  // Pages with the same owner name share one summary, which objects_ creates on first use. All
  // pages without an owner share the summary under the empty name.
  ObjectCheck& summaryOf(std::optional<OwnerKey> owner) {
    std::string name = owner ? owners_.nameOf(*owner) : std::string();
    ObjectCheck& summary = objects_[name];
    summary.owner = name;
    return summary;
  }

  void passOverFiles() {
    int64_t total = file_.pagesToVisit();
    frame_.setProgressText("Checking every page of the database...........");
    frame_.setProgressRange(0, total);
    int64_t done = 0;
    // The bar moves about every hundredth page. For example, 250 pages give a step of 3. Fewer
    // than 100 pages, or none, give a step of 1.
    int64_t step = std::max<int64_t>(1, (total + 99) / 100);
    file_.visitPages(
        [&](PageId page, const uint8_t* header, PageFaults faults) {
          if (stopRequested()) {
            report_.stopped = true;
            // Returning false asks visitPages to end the visit early.
            return false;
          }
          takePage(page, header, faults);
          if (++done % step == 0) frame_.setProgressPosition(done);
          return true;
        },
        true);
    // Sets the bar to total after a full visit, because stepped updates can stop short: 250 pages
    // at step 3 last set 249.
    if (!report_.stopped) frame_.setProgressPosition(total);
  }

  void takePage(PageId page, const uint8_t* header, PageFaults faults) {
    std::optional<bool> used = state_.allocated(page);
    // A page marked unused is skipped. A page whose allocation is unknown is skipped only when its
    // sole fault is being zeroed. A zeroed page that is marked used is still counted and reported.
    if (used == false || (!used && faults == kZeroedPage)) return;
    // The allocation holder outranks the owner fields in the header, which are read only when no
    // holder is known.
    std::optional<OwnerKey> owner = state_.holder(page);
    if (!owner) owner = headerOwner(header, faults);
    ObjectCheck& summary = summaryOf(owner);
    ++summary.pages;
    if (faults) {
      failing_.insert(page);
      ++summary.failingPages;
      if (!(faults & kHeaderUnusable) && header[1] == kDataPageType) summary.rowsAtRisk += recordsListed(header);
      add(page, owner, pageProblemText(faults, file_.pageSource() != nullptr));
    }
    uint8_t type = header[1];
    // Only data and index pages with a known owner and a usable header join the chain walk. Each
    // entry keeps the byte at offset 3 and two pairs read from offsets 12/8 and 20/16.
    if ((type == kDataPageType || type == kIndexPageType) && owner && !(faults & kHeaderUnusable)) {
      chainPages_.push_back({page, *owner, type, header[3], {readI16(header + 12), readI32(header + 8)},
                             {readI16(header + 20), readI32(header + 16)}});
    }
  }

  const DatabaseFile& file_;
  PageOwners owners_;
  FramePort& frame_;
  AllocationState state_;
  DatabaseCheckReport report_;
  std::map<std::string, ObjectCheck> objects_;
  std::vector<ChainPage> chainPages_;
  // Pages this pass reported as failing; they filter the chain faults.
  std::set<PageId> failing_;
};

}  // namespace

std::string pageProblemText(PageFaults faults, bool fromBackup) {
  // The zero wording applies only when being zeroed is the page's sole fault. Otherwise the zero
  // bit is masked out and the remaining bits are worded.
  if (faults == kZeroedPage) return fromBackup ? "not in the backup" : "page of zeros";
  return pageFaultText(faults & ~kZeroedPage);
}

DatabaseCheckReport checkDatabase(const DatabaseFile& file, const Catalog& catalog, FramePort& frame) {
  return Checker(file, catalog, frame).run();
}

std::string failingPagesLine(const std::vector<FailingPage>& pages, bool fromBackup) {
  std::map<std::string, int64_t> counts;
  for (const FailingPage& page : pages) {
    if (page.faults == kZeroedPage) {
      ++counts[pageProblemText(kZeroedPage, fromBackup)];
      continue;
    }
    // Each bit from 1 up to kOwnerFault is counted separately, so one page with two faults adds to
    // two counts. The bit != 0 test ends the loop if the shift runs past the top bit.
    for (uint32_t bit = 1; bit != 0 && bit <= kOwnerFault; bit <<= 1)
      if (page.faults & bit) ++counts[pageFaultText(bit)];
  }
  // The total counts pages, not faults, so it can be smaller than the sum of the counts listed
  // after it.
  std::string line = std::to_string(pages.size()) + (pages.size() == 1 ? " page failed its checks: " : " pages failed their checks: ");
  bool first = true;
  // counts is a map, so the phrases are listed in alphabetical order, not by count.
  for (const auto& [what, count] : counts) {
    line += (first ? "" : ", ") + std::to_string(count) + " " + what;
    first = false;
  }
  return line + ".";
}

}  // namespace orodorev
