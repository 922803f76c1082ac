#pragma once
// The page chains of every index level: the data and index pages of one owner and
// level link to their neighbours by next and previous page. A link to a page of another
// owner or level, a link the other page does not return, and a chain with no first page
// (a loop) are faults.

#include <cstdint>
#include <vector>

#include "storage/AllocationState.h"
#include "storage/PageId.h"

namespace orodorev {

// What a chain check needs of one data or index page.
struct ChainPage {
  PageId page;
  OwnerKey owner;  // the IAM page's that holds it, else its header's
  uint8_t pageType = 0;
  uint8_t level = 0;
  PageId previous{0, 0};
  PageId next{0, 0};
};

std::vector<AllocationFault> checkPageChains(std::vector<ChainPage> pages);

}  // namespace orodorev
