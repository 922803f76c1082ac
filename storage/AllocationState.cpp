/*
 * Builds an allocation picture of a database's files and checks it for inconsistencies. The
 * constructor reads each file's PFS bytes and its GAM and SGAM bitmaps, noting map pages it could
 * not read. It then reads the IAM pages to record which owner (object and index) holds each single
 * page, IAM page and extent, walks each owner's IAM chain, and checks held extents against the GAM
 * and SGAM. allocated and holder answer per-page queries from these maps. checkHeldPages and
 * heldPages run later over the same state. Problems collect in faults_, unreadable pages in
 * lostPages_.
 */
#include "storage/AllocationState.h"

#include <algorithm>
#include <set>

#include "app/ApplicationState.h"
#include "storage/AllocationMap.h"
#include "storage/DatabaseFile.h"
#include "storage/PageFreeSpace.h"

namespace orodorev {
namespace {

// A PFS page's bytes for the pages it covers start at this offset, one byte per page.
constexpr int kPfsBytesOffset = 100;
constexpr uint8_t kAllocatedBit = 0x40;
constexpr uint8_t kIamPageBit = 0x10;
constexpr uint8_t kMixedExtentBit = 0x20;
constexpr int32_t kGamPageInInterval = 2;
constexpr int32_t kSgamPageInInterval = 3;
constexpr int32_t kGamBitmapBytes = kExtentsPerInterval / 8;
constexpr int16_t kPrimaryFileId = 1;
constexpr int32_t kBootPage = 9;

// Packs the file id above a 32-bit extent number so one key names an extent in any file; file 3,
// extent 10 gives (3 << 32) | 10.
int64_t extentKey(int16_t fileId, int64_t extent) { return (int64_t{fileId} << 32) | extent; }

std::string ownerText(OwnerKey owner) {
  return std::to_string(owner.objectId) + "/" + std::to_string(owner.indexId);
}

// Indexes outside the bitmap read as clear bits.
bool bitSet(const std::vector<uint8_t>& bits, int64_t index) {
  return index >= 0 && index / 8 < static_cast<int64_t>(bits.size()) && ((bits[static_cast<size_t>(index / 8)] >> (index % 8)) & 1);
}

}  // namespace

AllocationState::AllocationState(const DatabaseFile& file) : file_(file) {
  // Every file's maps are read before readIamPages, which relies on their PFS bytes and on
  // allocated(). checkExtents comes last because it reads the extent owners the IAM pages
  // recorded.
  readFile(kPrimaryFileId, file.pageCount());
  for (const auto& [fileId, row] : file.secondaryFileMap)
    if (fileId > 1 && fileId <= INT16_MAX) readFile(static_cast<int16_t>(fileId), row.pageCount);
  readIamPages();
  checkExtents();
}

bool AllocationState::fixedPage(PageId page) {
  int32_t n = page.pageNumber;
  if (n < 0) return false;
  // Pages at fixed numbers count as fixed: page 1, every PFS page including page 0, the GAM and
  // SGAM pages, offsets 6 and 7 of each interval, and page 9 of file 1.
  if (n == 0 || n % kPagesPerPfsPage == 0 || n == 1) return true;
  int32_t inInterval = n % kPagesPerInterval;
  if (inInterval == kGamPageInInterval || inInterval == kSgamPageInInterval || inInterval == 6 || inInterval == 7)
    return true;
  return page.fileId == kPrimaryFileId && n == kBootPage;
}

void AllocationState::noteLost(PageId page, PageFaults faults) { lostPages_.emplace_back(page, faults); }

void AllocationState::readFile(int16_t fileId, int64_t pageCount) {
  FileMaps& maps = files_[fileId];
  // A negative page count is treated as zero, which leaves the file with empty maps.
  maps.pageCount = std::max<int64_t>(pageCount, 0);
  maps.pfs.assign(static_cast<size_t>(maps.pageCount), 0);
  int64_t pfsIntervals = (maps.pageCount + kPagesPerPfsPage - 1) / kPagesPerPfsPage;
  maps.pfsKnown.assign(static_cast<size_t>(pfsIntervals), false);
  for (int64_t k = 0; k < pfsIntervals && !stopRequested(); ++k) {
    // The first PFS page is page 1; each later one is the first page of its own range.
    PageId pfsPage{fileId, static_cast<int32_t>(k == 0 ? 1 : k * kPagesPerPfsPage)};
    auto buffer = file_.readPage(pfsPage);
    // An unreadable page counts as a header fault, and a wrong type byte as a page-type fault.
    // Either way the range stays unknown, so allocated() falls back to the GAM.
    PageFaults faults = buffer ? verifyPage(buffer->data(), pfsPage) : kHeaderFault;
    if (faults == 0 && (*buffer)[1] != kPfsPageType) faults = kPageTypeFault;
    if (faults != 0) {
      noteLost(pfsPage, faults);
      continue;
    }
    int64_t first = k * kPagesPerPfsPage;
    // The last PFS page covers only the pages the file still has.
    int64_t count = std::min<int64_t>(kPagesPerPfsPage, maps.pageCount - first);
    std::copy_n(buffer->begin() + kPfsBytesOffset, count, maps.pfs.begin() + first);
    maps.pfsKnown[static_cast<size_t>(k)] = true;
  }

  int64_t gamIntervals = (maps.pageCount + kPagesPerInterval - 1) / kPagesPerInterval;
  maps.gam.assign(static_cast<size_t>(gamIntervals * kGamBitmapBytes), 0);
  maps.sgam.assign(static_cast<size_t>(gamIntervals * kGamBitmapBytes), 0);
  maps.gamKnown.assign(static_cast<size_t>(gamIntervals), false);
  for (int64_t k = 0; k < gamIntervals && !stopRequested(); ++k) {
    bool known = true;
    // The GAM and SGAM are filled through a pointer-to-member target. If either page fails, the
    // whole interval is unknown, even when the other was copied.
    for (auto [offset, bits] : {std::pair{kGamPageInInterval, &FileMaps::gam}, {kSgamPageInInterval, &FileMaps::sgam}}) {
      PageId id{fileId, static_cast<int32_t>(k * kPagesPerInterval + offset)};
      auto buffer = file_.readPage(id);
      PageFaults faults = buffer ? verifyPage(buffer->data(), id) : kHeaderFault;
      if (faults != 0) {
        noteLost(id, faults);
        known = false;
        continue;
      }
      ExtentAllocationMap map(std::move(*buffer), &file_);
      std::vector<uint8_t>& target = maps.*bits;
      // Whole bytes are copied only while their first bit lies within the page's bitmap; bytes
      // past it stay zero.
      for (int32_t b = 0; b < kGamBitmapBytes && b * 8 < map.bitCount; ++b)
        target[static_cast<size_t>(k * kGamBitmapBytes + b)] = map.bitmapByte(int64_t{b} * 8);
    }
    maps.gamKnown[static_cast<size_t>(k)] = known;
  }
}

std::optional<bool> AllocationState::allocated(PageId page) const {
  auto maps = files_.find(page.fileId);
  if (maps == files_.end() || page.pageNumber < 0 || page.pageNumber >= maps->second.pageCount) return std::nullopt;
  const FileMaps& m = maps->second;
  // A known PFS byte decides. Otherwise fixed pages are allocated. Otherwise the GAM decides where
  // its interval is known, a set GAM bit meaning a free extent. Otherwise the answer is unknown.
  if (m.pfsKnown[static_cast<size_t>(page.pageNumber / kPagesPerPfsPage)])
    return (m.pfs[static_cast<size_t>(page.pageNumber)] & kAllocatedBit) != 0;
  if (fixedPage(page)) return true;
  if (!m.gamKnown[static_cast<size_t>(page.pageNumber / kPagesPerInterval)]) return std::nullopt;
  // Without its PFS page a page counts as used when its extent is.
  return !bitSet(m.gam, page.pageNumber / kPagesPerExtent);
}

std::optional<OwnerKey> AllocationState::holder(PageId page) const {
  // Single pages are looked up before IAM pages and extents, so a single page inside an owned
  // extent reports the single page's owner.
  auto single = singlePageOwners_.find(page);
  if (single != singlePageOwners_.end()) return single->second;
  auto iam = iamPageOwners_.find(page);
  if (iam != iamPageOwners_.end()) return iam->second;
  auto extent = extentOwners_.find(extentKey(page.fileId, page.pageNumber / kPagesPerExtent));
  if (extent != extentOwners_.end()) return extent->second;
  return std::nullopt;
}

// IAM pages are the pages the PFS marks as such; where a PFS page is lost, the pages
// whose headers say IAM.
void AllocationState::readIamPages() {
  std::set<PageId> candidates;
  for (const auto& [fileId, maps] : files_) {
    for (int64_t n = 0; n < maps.pageCount; ++n) {
      bool known = maps.pfsKnown[static_cast<size_t>(n / kPagesPerPfsPage)];
      uint8_t byte = maps.pfs[static_cast<size_t>(n)];
      if (known && (byte & kAllocatedBit) && (byte & kIamPageBit)) candidates.insert({fileId, static_cast<int32_t>(n)});
    }
  }
  for (const auto& [objectId, pages] : file_.iamPageMap)
    for (const MappedPage& mapped : pages) {
      PageId id{mapped.fileId, mapped.pageNumber};
      // These pages join only where allocated() has no answer: the file or page is out of range,
      // or neither the PFS range nor the GAM interval is known.
      if (!allocated(id).has_value()) candidates.insert(id);
    }

  std::map<OwnerKey, std::vector<PageId>> pagesByOwner;
  for (PageId id : candidates) {
    // A stop leaves the owner maps partly filled and skips the chain walk.
    if (stopRequested()) return;
    auto iam = file_.loadIamPage(id);
    if (!iam || iam->faults() != 0 || iam->header().pageType != kIamPageType) {
      // An unreadable page gets a header fault; a page with faults keeps its own; a faultless page
      // of another type gets a page-type fault.
      noteLost(id, iam ? (iam->faults() ? iam->faults() : kPageTypeFault) : kHeaderFault);
      continue;
    }
    OwnerKey owner{iam->header().objectId, iam->header().indexId};
    std::vector<PageId> singles;
    for (const PageId& single : iam->singlePages)
      if (single.pageNumber > 0 && single.fileId > 0) singles.push_back(single);
    std::vector<int64_t> extents;
    for (const ExtentEntry& extent : extentList(*iam))
      extents.push_back(extentKey(extent.first.fileId, extent.first.pageNumber / kPagesPerExtent));
    takeIamPage(id, owner, singles, extents);
    pagesByOwner[owner].push_back(id);
  }
  walkIamChains(pagesByOwner);
}

void AllocationState::takeIamPage(PageId id, OwnerKey owner, const std::vector<PageId>& singles,
                                  const std::vector<int64_t>& extents) {
  iamPageOwners_[id] = owner;
  for (PageId single : singles) {
    // The first owner to claim a page or extent keeps it. A different later owner only adds a
    // fault, and the same owner again is silent.
    auto [entry, added] = singlePageOwners_.try_emplace(single, owner);
    if (!added && entry->second != owner)
      faults_.push_back({single, owner, "page held by two owners (" + ownerText(entry->second) + " and " + ownerText(owner) + ")"});
  }
  for (int64_t key : extents) {
    auto [entry, added] = extentOwners_.try_emplace(key, owner);
    if (!added && entry->second != owner) {
      // Unpacks the key: file id from the high bits, and the low 32 bits times 8 give the extent's
      // first page.
      PageId first{static_cast<int16_t>(key >> 32), static_cast<int32_t>((key & 0xFFFFFFFF) * kPagesPerExtent)};
      faults_.push_back({first, owner, "extent held by two owners (" + ownerText(entry->second) + " and " + ownerText(owner) + ")"});
    }
  }
}

// Each owner's IAM pages form one chain from a first page (no previous page) along
// their next links; a link to a page that is not one of the owner's IAM pages, a link
// back to a page walked before, and an IAM page the walk never reaches are faults.
void AllocationState::walkIamChains(const std::map<OwnerKey, std::vector<PageId>>& pagesByOwner) {
  for (const auto& [owner, pages] : pagesByOwner) {
    std::set<PageId> own(pages.begin(), pages.end());
    std::set<PageId> reached;
    // An entry is created for every owner, so an owner with no walkable head still gets an empty
    // chain.
    std::vector<PageId>& chain = iamChains_[owner];
    for (PageId head : pages) {
      auto first = file_.loadPageHeader(head);
      // Only pages whose previous link names page 0 start a walk. An owner without such a page
      // ends with every IAM page reported as unreached.
      if (!first || first->prevPage.pageNumber != 0) continue;
      PageId current = head;
      while (reached.size() <= own.size()) {
        // reached is shared by all heads of the owner, so reaching a page already walked from
        // another head also counts as a loop.
        if (!reached.insert(current).second) {
          faults_.push_back({current, owner, "IAM chain loops"});
          break;
        }
        chain.push_back(current);
        auto header = file_.loadPageHeader(current);
        if (!header || header->nextPage.pageNumber == 0) break;
        // A next link to a page outside this owner's IAM pages ends the walk with a fault.
        if (!own.count(header->nextPage)) {
          faults_.push_back({current, owner, "IAM chain leaves its owner (next page " + header->nextPage.text() + ")"});
          break;
        }
        current = header->nextPage;
      }
    }
    for (PageId page : pages)
      if (!reached.count(page)) faults_.push_back({page, owner, "IAM page not on its owner's chain"});
  }
}

bool AllocationState::extentFree(int16_t fileId, int64_t extent, const std::vector<uint8_t> FileMaps::*map) const {
  auto maps = files_.find(fileId);
  if (maps == files_.end()) return false;
  // Example: extent 70000 starts at page 560000, in interval 1. An unknown file or interval counts
  // as not free, so no fault is raised there.
  int64_t interval = extent * kPagesPerExtent / kPagesPerInterval;
  if (interval >= static_cast<int64_t>(maps->second.gamKnown.size()) || !maps->second.gamKnown[static_cast<size_t>(interval)])
    return false;
  // Each interval's bitmap takes whole bytes, stored back to back, so the file-wide extent number
  // indexes them directly.
  return bitSet(maps->second.*map, extent);
}

// An extent an IAM page holds is allocated in the GAM and is no mixed extent with room.
void AllocationState::checkExtents() {
  // Sorted by file and first page so the faults come out in page order.
  std::map<PageId, OwnerKey> ordered;
  for (const auto& [key, owner] : extentOwners_)
    ordered.emplace(PageId{static_cast<int16_t>(key >> 32), static_cast<int32_t>((key & 0xFFFFFFFF) * kPagesPerExtent)}, owner);
  for (const auto& [first, owner] : ordered) {
    int64_t extent = first.pageNumber / kPagesPerExtent;
    // The SGAM is consulted only when the GAM shows the extent allocated; a set SGAM bit then
    // marks a mixed extent with free pages.
    if (extentFree(first.fileId, extent, &FileMaps::gam))
      faults_.push_back({first, owner, "extent held by an IAM page is free in the GAM"});
    else if (extentFree(first.fileId, extent, &FileMaps::sgam))
      faults_.push_back({first, owner, "extent held by an IAM page is a mixed extent in the SGAM"});
  }
}

void AllocationState::checkHeldPages() {
  // Skipped entirely once any PFS, GAM, SGAM or IAM page has been lost. Unlike the constructor's
  // steps, this is a separate call.
  if (!lostPages_.empty()) return;
  for (const auto& [fileId, maps] : files_) {
    for (int64_t n = 0; n < maps.pageCount && !stopRequested(); ++n) {
      uint8_t byte = maps.pfs[static_cast<size_t>(n)];
      // Only allocated pages that are not IAM pages need a holder.
      if (!(byte & kAllocatedBit) || (byte & kIamPageBit)) continue;
      PageId page{fileId, static_cast<int32_t>(n)};
      if (fixedPage(page) || holder(page)) continue;
      faults_.push_back({page, std::nullopt,
                         (byte & kMixedExtentBit) ? "allocated page in a mixed extent that no IAM page holds"
                                                  : "allocated page whose extent no IAM page holds"});
    }
  }
}

std::map<OwnerKey, std::vector<PageId>> AllocationState::heldPages() const {
  std::map<OwnerKey, std::vector<PageId>> held;
  for (const auto& [page, owner] : singlePageOwners_) held[owner].push_back(page);
  for (const auto& [page, owner] : iamPageOwners_) held[owner].push_back(page);
  for (const auto& [key, owner] : extentOwners_) {
    auto fileId = static_cast<int16_t>(key >> 32);
    auto first = static_cast<int32_t>((key & 0xFFFFFFFF) * kPagesPerExtent);
    for (int32_t k = 0; k < kPagesPerExtent; ++k) {
      PageId page{fileId, first + k};
      // An extent page is listed when it is allocated or its state is unknown, and only if it is
      // not already a single page or an IAM page of any owner, so those pages are not listed
      // twice.
      if (allocated(page).value_or(true) && !singlePageOwners_.count(page) && !iamPageOwners_.count(page))
        held[owner].push_back(page);
    }
  }
  // Each owner's pages come out in PageId order, whatever source listed them.
  for (auto& [owner, pages] : held) std::sort(pages.begin(), pages.end());
  return held;
}

}  // namespace orodorev
