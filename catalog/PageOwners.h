#pragma once
// Names the owner the allocation structures give a page: the object of its allocation
// unit (SQL 2005 on: header object and index ids are the unit's id in two parts), or of
// its object id (SQL 2000), else the id itself.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "storage/AllocationState.h"
#include "storage/DatabaseFile.h"
#include "storage/PageVerdicts.h"

namespace orodorev {

class PageOwners {
 public:
  explicit PageOwners(const Catalog& catalog);

  // The object id an owner belongs to, when the catalog knows it.
  std::optional<int32_t> objectOf(OwnerKey owner) const;
  // The object's name as the catalog lists it; "allocation unit N" (SQL 2000: "object N")
  // when the catalog does not know the owner.
  std::string nameOf(OwnerKey owner) const;
  // An object's name, or "object N".
  std::string objectName(int32_t objectId) const;

 private:
  bool legacy_;
  std::map<OwnerKey, int64_t> unitRowsets_;        // units numbered since SQL 2005
  std::map<int32_t, int64_t> legacyUnitRowsets_;   // units numbered as their rowsets
  std::map<int64_t, int32_t> rowsetObjects_;
  std::map<int32_t, const ObjectRow*> objects_;
};

// The failing pages the database uses, with who owns them, from verdicts a pass over the
// files gave (the scan's mapping pass): what the scan reports and the tree marks.
struct FailingPage {
  PageId page;
  PageFaults faults = 0;
  std::optional<OwnerKey> owner;
};
std::vector<FailingPage> failingPagesInUse(const PageVerdicts& verdicts, const AllocationState& state,
                                           const DatabaseFile& file);

// The objects that own a failing page the database uses, as far as the mapping pass saw.
std::set<int32_t> objectsWithFailingPages(const DatabaseFile& file, const Catalog& catalog);

}  // namespace orodorev
