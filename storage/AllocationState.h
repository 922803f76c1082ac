#pragma once
// What the allocation pages of a database say, read once and held against each other:
// which pages are in use (PFS, or the GAM where a PFS page is lost), and who holds each
// page (the IAM pages: a uniform extent, or one of their eight single-page slots).
// Where they disagree, or where an IAM chain loops or leaves its owner, a fault is noted.
//
// GAM page (2, then every 511232 pages): bitmap record in slot 1, a bit per extent,
//   1 = free. SGAM (3, ...): 1 = mixed extent with a free page. PFS (1, then every
//   8088 pages): a byte per page from offset 100, 0x40 allocated. IAM: see AllocationMap.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/PageId.h"
#include "storage/PageVerification.h"

namespace orodorev {

class DatabaseFile;

// The owner a page header or an IAM page names: object id and index id of the header
// (an allocation unit's id split in two from SQL 2005 on; object and index before).
struct OwnerKey {
  int32_t objectId = 0;
  int16_t indexId = 0;
  auto operator<=>(const OwnerKey&) const = default;
};

struct AllocationFault {
  PageId page;
  std::optional<OwnerKey> owner;
  std::string problem;
};

class AllocationState {
 public:
  // Reads the PFS, GAM, SGAM and IAM pages of the primary file and the secondary files
  // the database knows, and holds the IAM pages against each other and the GAM.
  explicit AllocationState(const DatabaseFile& file);

  // Holds every page the PFS marks allocated against the IAM pages: a page neither a
  // file's own page, an IAM page, nor held by one is a fault. Not judged where an
  // allocation page is lost.
  void checkHeldPages();

  // Whether the database uses the page; nothing where the allocation pages that would
  // tell are lost.
  std::optional<bool> allocated(PageId page) const;
  // The owner whose IAM pages hold the page; nothing for a page no IAM page holds.
  std::optional<OwnerKey> holder(PageId page) const;
  // The pages every file keeps for itself: file header, PFS, GAM, SGAM, differential and
  // minimally logged maps, and the primary file's boot page.
  static bool fixedPage(PageId page);

  // Each owner's IAM pages, first to last along their chain as far as it holds.
  const std::map<OwnerKey, std::vector<PageId>>& iamChains() const { return iamChains_; }
  // Every page an IAM page holds for an owner, in page order, with the owner's IAM pages.
  std::map<OwnerKey, std::vector<PageId>> heldPages() const;
  const std::vector<AllocationFault>& faults() const { return faults_; }
  // Allocation pages that could not be read or failed their checks.
  const std::vector<std::pair<PageId, PageFaults>>& lostPages() const { return lostPages_; }

 private:
  struct FileMaps {
    int64_t pageCount = 0;
    std::vector<uint8_t> pfs;             // a byte per page
    std::vector<bool> pfsKnown;           // per PFS interval
    std::vector<uint8_t> gam;             // a bit per extent, 1 = free
    std::vector<uint8_t> sgam;            // a bit per extent, 1 = mixed with a free page
    std::vector<bool> gamKnown;           // per GAM interval
  };

  void readFile(int16_t fileId, int64_t pageCount);
  void readIamPages();
  void takeIamPage(PageId id, OwnerKey owner, const std::vector<PageId>& singles, const std::vector<int64_t>& extents);
  void walkIamChains(const std::map<OwnerKey, std::vector<PageId>>& pagesByOwner);
  void checkExtents();
  bool extentFree(int16_t fileId, int64_t extent, const std::vector<uint8_t> FileMaps::*map) const;
  void noteLost(PageId page, PageFaults faults);

  const DatabaseFile& file_;
  std::map<int16_t, FileMaps> files_;
  std::unordered_map<int64_t, OwnerKey> extentOwners_;  // key: file id << 32 | extent
  std::map<PageId, OwnerKey> singlePageOwners_;
  std::map<PageId, OwnerKey> iamPageOwners_;
  std::map<OwnerKey, std::vector<PageId>> iamChains_;
  std::vector<AllocationFault> faults_;
  std::vector<std::pair<PageId, PageFaults>> lostPages_;
};

}  // namespace orodorev
