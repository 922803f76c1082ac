#pragma once
// A set of page addresses that costs a bit per page of a file rather than a tree node
// per page: the page walks of a table of millions of pages remember every page they
// took. Page numbers past any real file's size (damaged links) are kept apart.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "storage/PageId.h"

namespace orodorev {

class PageIdSet {
 public:
  PageIdSet() = default;
  explicit PageIdSet(const std::vector<PageId>& pages) {
    for (const PageId& page : pages) insert(page);
  }
  // Adds a page; false when it was there already.
  bool insert(PageId page);
  bool contains(PageId page) const;

 private:
  // Bits for page numbers below this (a file of 2^28 pages is 2 TB) stay in the bitmaps.
  static constexpr int32_t kBitmapPages = int32_t{1} << 28;

  std::map<int16_t, std::vector<uint64_t>> bits_;
  std::set<PageId> others_;
};

}  // namespace orodorev
