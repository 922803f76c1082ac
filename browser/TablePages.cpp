#include "browser/TablePages.h"

#include <algorithm>

#include "app/ApplicationState.h"
#include "storage/AllocationMap.h"
#include "storage/PageFreeSpace.h"

namespace orodorev {

TablePageFinder::TablePageFinder(const DatabaseFile& file, const Catalog& catalog, FramePort& frame)
    : file_(file), catalog_(catalog), frame_(frame),
      tablePages_(catalog.schema.dataPages) {}

bool TablePageFinder::validPage(PageId id) const {
  if (id.pageNumber < 1) return false;
  if (id.fileId <= 1) return id.pageNumber < file_.pageCount();
  auto row = file_.secondaryFileMap.find(id.fileId);
  return row != file_.secondaryFileMap.end() && id.pageNumber < row->second.pageCount;
}

// A data page whose header names the table (or one of its allocation units).
bool TablePageFinder::tablePage(PageId id) const { return tablePages_.contains(id); }

ListingMethod TablePageFinder::chooseMethod(bool advancedMode) const {
  const TableSchema& schema = catalog_.schema;
  if (advancedMode) return ListingMethod::MappedPages;
  if (appState().isSql2000) {
    return catalog_.legacyIndexes.count(schema.object.id) ? ListingMethod::LegacyPageChain : ListingMethod::IamChain;
  }
  const AllocUnitRow& unit = schema.inRowAllocUnit;
  if (unit.firstIamPage.pageNumber < 1) return ListingMethod::MappedPages;
  if (schema.rowset.indexId == 0) return validPage(unit.firstIamPage) ? ListingMethod::IamChain : ListingMethod::PageChain;
  auto header = validPage(unit.firstPage) ? file_.loadPageHeader(unit.firstPage) : nullptr;
  bool chainStart = header && header->pageType == kDataPageType && header->prevPage.pageNumber == 0;
  return chainStart ? ListingMethod::PageChain : ListingMethod::IamChain;
}

TablePageList TablePageFinder::find(bool advancedMode) {
  TablePageList list;
  list.method = chooseMethod(advancedMode);
  list.pages = pagesFor(list.method);
  // A stop during the walk only shortens the page list.
  list.stopped = stoppedInChain_ || stopRequested();
  if (list.stopped) return list;
  if (list.method != ListingMethod::MappedPages) {
    std::vector<PageId> added = pagesNotReached(list.pages);
    list.addedPages = static_cast<int64_t>(added.size());
    list.pages.insert(list.pages.end(), added.begin(), added.end());
    if (list.addedPages > 0) {
      frame_.reportLine("The page chain of " + catalog_.schema.object.name + " ends early: " +
                        std::to_string(list.addedPages) +
                        " more of its pages were found through its allocation pages and listed in page order.");
    }
  }
  if (appState().showDeleted && appState().showAdvancedDeleted && !stopRequested()) addFormerPages(list);
  list.absentPages = static_cast<int64_t>(absent_.size());
  return list;
}

std::vector<PageId> TablePageFinder::pagesFor(ListingMethod method) {
  const TableSchema& schema = catalog_.schema;
  const AllocUnitRow& unit = schema.inRowAllocUnit;
  switch (method) {
    case ListingMethod::MappedPages:
      return schema.dataPages;
    case ListingMethod::LegacyPageChain: {
      const LegacyIndexEntry& entry = catalog_.legacyIndexes.at(schema.object.id);
      auto pages = legacyPageChain({entry.fileId, entry.firstPage});
      return pages.empty() ? schema.dataPages : pages;
    }
    case ListingMethod::IamChain: {
      PageId start = unit.firstIamPage;
      if (appState().isSql2000) {
        auto iams = file_.iamPageMap.find(schema.object.id);
        if (iams == file_.iamPageMap.end() || iams->second.empty()) return {};
        start = {iams->second.front().fileId, iams->second.front().pageNumber};
      }
      auto pages = iamChain(start);
      if (pages.empty() && !appState().isSql2000 && validPage(unit.firstPage)) return pageChain(unit.firstPage);
      return pages;
    }
    case ListingMethod::PageChain: {
      auto pages = pageChain(unit.firstPage);
      if (pages.empty() && validPage(unit.firstIamPage)) return iamChain(unit.firstIamPage);
      return pages;
    }
  }
  return {};
}

// IAM pages from the start page along their next links (SQL 2000: along the object's
// IAM pages in the page map). Only pages that carry the object's id are taken: an
// allocated extent may still hold pages an earlier owner left.
std::vector<PageId> TablePageFinder::iamChain(PageId start) const {
  std::vector<PageId> pages;
  PageIdSet seen;
  const std::vector<MappedPage>* legacyList = nullptr;
  if (appState().isSql2000) {
    auto iams = file_.iamPageMap.find(catalog_.schema.object.id);
    if (iams != file_.iamPageMap.end()) legacyList = &iams->second;
  }
  size_t legacyIndex = 0;
  PageId current = start;
  while (current.pageNumber != 0 && !stopRequested() && notSeenBefore(seen, current)) {
    auto iam = file_.loadIamPage(current);
    if (!iam) break;
    int32_t owner = iam->header().objectId;
    auto take = [&](PageId id) {
      auto header = file_.loadPageHeader(id);
      if (header && header->objectId == owner) pages.push_back(id);
      if (!header) noteIfAbsent(id);
    };
    for (const PageId& single : iam->singlePages)
      if (single.pageNumber >= 1 && single.pageNumber <= file_.pageCount() && single.fileId != 0) take(single);
    for (ExtentEntry& extent : extentList(*iam))
      for (const PageId& page : extentPages(extent))
        if (page.fileId != 0 && page.pageNumber != 0) take(page);
    if (legacyList) {
      if (++legacyIndex >= legacyList->size()) break;
      current = {(*legacyList)[legacyIndex].fileId, (*legacyList)[legacyIndex].pageNumber};
    } else {
      current = iam->header().nextPage;
    }
  }
  return pages;
}

// Data pages along their next links. The walk ends at a null link, at a page that is
// not one of the table's data pages (a zeroed page, or a damaged link into another
// object), and at a link back to a page walked before.
std::vector<PageId> TablePageFinder::pageChain(PageId start) const {
  std::vector<PageId> pages;
  PageIdSet seen;
  PageId current = start;
  while (current.pageNumber != 0 && current.fileId != 0 && !stopRequested() && notSeenBefore(seen, current)) {
    auto header = file_.loadPageHeader(current);
    if (!header || header->pageType != kDataPageType || !tablePage(current)) break;
    pages.push_back(current);
    current = header->nextPage;
  }
  if (stopRequested()) stoppedInChain_ = true;
  appState().stopRequest = false;
  return pages;
}

std::vector<PageId> TablePageFinder::legacyPageChain(PageId start) const {
  std::vector<PageId> pages;
  std::set<int32_t> seen;
  PageId current = start;
  while (current.pageNumber != 0 && current.fileId != 0 && !stopRequested() && seen.insert(current.pageNumber).second) {
    auto header = file_.loadPageHeader(current);
    if (!header || !tablePage(current)) break;
    pages.push_back(current);
    current = header->nextPage;
  }
  return pages;
}

// The table's data pages that the chain did not reach and that are still allocated:
// the page free space byte says so, or, where that page is unreadable, an IAM page of
// the table lists the page's extent. Pages an earlier owner left keep their header but
// are no longer allocated, so they stay out.
// The table's pages in address order, each once.
std::vector<PageId> TablePageFinder::pagesInAddressOrder() const {
  std::vector<PageId> ordered = catalog_.schema.dataPages;
  std::sort(ordered.begin(), ordered.end());
  ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
  return ordered;
}

// A page of the table's extents that was never used is not copied into a backup
// either: only a page its free space page calls allocated is missed.
void TablePageFinder::noteIfAbsent(PageId page) const {
  const PageSource* source = file_.pageSource();
  if (!source) return;
  std::vector<uint8_t> bytes(kPageSize);
  if (source->readPage(page, bytes.data())) return;
  if (PageFreeSpace(file_).allocated(page) != false) absent_.insert(page);
}

std::vector<PageId> TablePageFinder::pagesNotReached(const std::vector<PageId>& reached) const {
  PageIdSet visited(reached);
  PageFreeSpace freeSpace(file_);
  std::optional<PageIdSet> iamListed;
  std::vector<PageId> added;
  for (const PageId& page : pagesInAddressOrder()) {
    if (stopRequested()) break;
    if (visited.contains(page)) continue;
    std::optional<bool> allocated = freeSpace.allocated(page);
    if (!allocated) {
      if (!iamListed) {
        const AllocUnitRow& unit = catalog_.schema.inRowAllocUnit;
        auto pages = appState().isSql2000 || !validPage(unit.firstIamPage) ? std::vector<PageId>{} : iamChain(unit.firstIamPage);
        iamListed.emplace(pages);
      }
      allocated = iamListed->contains(page);
    }
    if (*allocated) added.push_back(page);
  }
  return added;
}

// The table's pages that only the page map gives it: a page the chain did not reach
// and no allocation page holds keeps the table in its header from before a delete, a
// deallocation or a truncation. On the page map's list every page is there already.
void TablePageFinder::addFormerPages(TablePageList& list) const {
  std::set<PageId> held(list.pages.begin(), list.pages.end());
  if (list.method == ListingMethod::MappedPages) {
    std::vector<PageId> allocated = pagesNotReached({});
    held = std::set<PageId>(allocated.begin(), allocated.end());
  }
  RowOrigin origin = held.empty() ? RowOrigin::Truncated : RowOrigin::Stale;
  for (const PageId& page : pagesInAddressOrder()) {
    if (held.count(page)) continue;
    list.formerPages.emplace(page, origin);
    if (list.method != ListingMethod::MappedPages) list.pages.push_back(page);
  }
}

// A damaged link can lead back to a page walked before; the walk ends there, and the
// run log says so.
bool TablePageFinder::notSeenBefore(PageIdSet& seen, PageId page) const {
  if (seen.insert(page)) return true;
  frame_.reportLine("Page " + page.text() + " is linked a second time; the page walk stops there.");
  return false;
}

}  // namespace orodorev
