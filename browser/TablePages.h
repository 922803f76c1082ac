#pragma once
// Where a prepared table's records lie: its data pages in listing order, found through
// its IAM pages, its page chain, the SQL 2000 page chain or the page map. A chain that
// a damaged page cuts short does not cost the pages behind it: the table's allocated
// pages that the chain did not reach follow the chain's pages, in page order.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "app/FramePort.h"
#include "catalog/Catalog.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"
#include "storage/PageIdSet.h"

namespace orodorev {

enum class ListingMethod { IamChain, PageChain, LegacyPageChain, MappedPages };

struct TablePageList {
  ListingMethod method = ListingMethod::MappedPages;
  std::vector<PageId> pages;
  // How many of the pages the chain did not reach and were added after it.
  int64_t addedPages = 0;
  // Pages its allocation pages name that the database's source of copies (a backup)
  // does not hold: their rows are not in it.
  int64_t absentPages = 0;
  // Under both deleted-record options: the pages only the page map gives the table
  // (its header still names it, but neither the chain nor an allocation page holds it
  // any more), with the origin their rows take: stale, or truncated when the table
  // holds no page at all. Listed after the others, in page order.
  std::map<PageId, RowOrigin> formerPages;
  // A stop request cut the walk short (and was consumed by it).
  bool stopped = false;
};

class TablePageFinder {
 public:
  // The catalog's working schema is the table's, prepared before.
  TablePageFinder(const DatabaseFile& file, const Catalog& catalog, FramePort& frame);

  ListingMethod chooseMethod(bool advancedMode) const;
  TablePageList find(bool advancedMode);

 private:
  std::vector<PageId> pagesFor(ListingMethod method);
  std::vector<PageId> iamChain(PageId start) const;
  std::vector<PageId> pageChain(PageId start) const;
  std::vector<PageId> legacyPageChain(PageId start) const;
  void noteIfAbsent(PageId page) const;
  std::vector<PageId> pagesInAddressOrder() const;
  std::vector<PageId> pagesNotReached(const std::vector<PageId>& reached) const;
  void addFormerPages(TablePageList& list) const;
  bool validPage(PageId id) const;
  bool tablePage(PageId id) const;
  bool notSeenBefore(PageIdSet& seen, PageId page) const;

  const DatabaseFile& file_;
  const Catalog& catalog_;
  FramePort& frame_;
  PageIdSet tablePages_;
  mutable bool stoppedInChain_ = false;
  mutable std::set<PageId> absent_;
};

}  // namespace orodorev
