#include "storage/PageChains.h"

#include <algorithm>

namespace orodorev {
namespace {

bool linked(PageId link) { return link.pageNumber != 0; }

bool sameChain(const ChainPage& a, const ChainPage& b) {
  return a.owner == b.owner && a.level == b.level && a.pageType == b.pageType;
}

class Chains {
 public:
  explicit Chains(std::vector<ChainPage> pages) : pages_(std::move(pages)) {
    std::sort(pages_.begin(), pages_.end(), [](const ChainPage& a, const ChainPage& b) { return a.page < b.page; });
    reached_.assign(pages_.size(), false);
  }

  std::vector<AllocationFault> check() {
    for (const ChainPage& page : pages_) checkLinks(page);
    for (size_t k = 0; k < pages_.size(); ++k)
      if (!linked(pages_[k].previous)) walkFrom(k);
    reportUnreached();
    return std::move(faults_);
  }

 private:
  const ChainPage* find(PageId id) const {
    auto at = std::lower_bound(pages_.begin(), pages_.end(), id,
                               [](const ChainPage& page, PageId wanted) { return page.page < wanted; });
    return at != pages_.end() && at->page == id ? &*at : nullptr;
  }

  void fault(const ChainPage& page, std::string problem) { faults_.push_back({page.page, page.owner, std::move(problem)}); }

  void checkLinks(const ChainPage& page) {
    if (linked(page.next)) {
      const ChainPage* next = find(page.next);
      if (!next || !sameChain(page, *next))
        fault(page, "page chain leaves its object (next page " + page.next.text() + ")");
      else if (next->previous != page.page)
        fault(page, "next page " + page.next.text() + " does not link back");
    }
    if (linked(page.previous)) {
      const ChainPage* previous = find(page.previous);
      if (!previous || !sameChain(page, *previous))
        fault(page, "page chain leaves its object (previous page " + page.previous.text() + ")");
    }
  }

  // Follows next links from a first page while they stay in the chain; a walk that comes
  // back to a page it passed has found a loop.
  void walkFrom(size_t first) {
    size_t at = first;
    for (size_t steps = 0; steps <= pages_.size(); ++steps) {
      if (reached_[at]) {
        fault(pages_[at], "page chain loops");
        return;
      }
      reached_[at] = true;
      const ChainPage& page = pages_[at];
      if (!linked(page.next)) return;
      const ChainPage* next = find(page.next);
      if (!next || !sameChain(page, *next) || next->previous != page.page) return;
      at = static_cast<size_t>(next - pages_.data());
    }
  }

  // Pages no walk from a first page reached, whose own links hold: a chain closed on itself.
  void reportUnreached() {
    for (size_t k = 0; k < pages_.size(); ++k) {
      if (reached_[k]) continue;
      const ChainPage& page = pages_[k];
      const ChainPage* previous = find(page.previous);
      // The walk comes back to this page and says so once, marking the whole loop.
      if (previous && sameChain(page, *previous) && previous->next == page.page) walkFrom(k);
    }
  }

  std::vector<ChainPage> pages_;
  std::vector<bool> reached_;
  std::vector<AllocationFault> faults_;
};

}  // namespace

std::vector<AllocationFault> checkPageChains(std::vector<ChainPage> pages) { return Chains(std::move(pages)).check(); }

}  // namespace orodorev
