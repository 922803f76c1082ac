/*
 * Maps the owner key a page carries (an object id and an index id, from the allocation structures
 * or the page header) to a catalog object and its name, and gathers the failing pages still in use
 * together with their owners. PageOwners indexes the catalog once. For a SQL 2000 catalog the
 * object id is the owner itself; otherwise the key leads to an allocation unit, then to its
 * rowset, then to the rowset's object. failingPagesInUse filters the verdicts through the
 * allocation state, and objectsWithFailingPages chains the two.
 */
#include "catalog/PageOwners.h"

#include <algorithm>

#include "app/ApplicationState.h"

namespace orodorev {
namespace {

// An allocation unit id packs the header object id in bits 16 to 47 and the index id in bits 48 to
// 63; unitIdOf rebuilds the id from these parts and leaves the low 16 bits zero.
int32_t headerObjectIdOf(int64_t unitId) { return static_cast<int32_t>((static_cast<uint64_t>(unitId) >> 16) & 0xFFFFFFFFu); }
int16_t headerIndexIdOf(int64_t unitId) { return static_cast<int16_t>((static_cast<uint64_t>(unitId) >> 48) & 0xFFFF); }

int64_t unitIdOf(OwnerKey owner) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint16_t>(owner.indexId)) << 48) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(owner.objectId)) << 16));
}

}  // namespace

// Objects are held by pointer into catalog.objects, so the catalog must outlive this object and
// must not be resized while it is in use.
PageOwners::PageOwners(const Catalog& catalog) : legacy_(appState().isSql2000) {
  for (const ObjectRow& object : catalog.objects) objects_.emplace(object.id, &object);
  for (const RowsetRow& rowset : catalog.rowsets) rowsetObjects_.emplace(rowset.rowsetId, rowset.objectId);
  for (const AllocUnitRow& unit : catalog.allocUnits) {
    // A unit numbered as its rowset (an upgraded database's) gives its pages no index id
    // of its own.
    if (unit.allocationUnitId == unit.ownerId)
      legacyUnitRowsets_.emplace(headerObjectIdOf(unit.allocationUnitId), unit.ownerId);
    else
      unitRowsets_.emplace(OwnerKey{headerObjectIdOf(unit.allocationUnitId), headerIndexIdOf(unit.allocationUnitId)},
                           unit.ownerId);
  }
}

std::optional<int32_t> PageOwners::objectOf(OwnerKey owner) const {
  if (legacy_) {
    // On SQL 2000 the key's object id is the object's own, and it is accepted only when the
    // catalog lists it.
    if (objects_.count(owner.objectId)) return owner.objectId;
    return std::nullopt;
  }
  std::optional<int64_t> rowset;
  // A unit matched by both ids comes first; otherwise a unit numbered as its rowset, keyed by
  // object id alone, is used whatever the index id.
  if (auto unit = unitRowsets_.find(owner); unit != unitRowsets_.end()) rowset = unit->second;
  else if (auto old = legacyUnitRowsets_.find(owner.objectId); old != legacyUnitRowsets_.end()) rowset = old->second;
  if (!rowset) return std::nullopt;
  auto object = rowsetObjects_.find(*rowset);
  // A rowset whose object the catalog does not list yields nothing rather than an unknown id.
  if (object == rowsetObjects_.end() || !objects_.count(object->second)) return std::nullopt;
  return object->second;
}

std::string PageOwners::objectName(int32_t objectId) const {
  auto object = objects_.find(objectId);
  if (object != objects_.end() && !object->second->name.empty()) return object->second->name;
  return "object " + std::to_string(objectId);
}

std::string PageOwners::nameOf(OwnerKey owner) const {
  if (auto object = objectOf(owner)) return objectName(*object);
  if (legacy_) return "object " + std::to_string(owner.objectId);
  return "allocation unit " + std::to_string(unitIdOf(owner));
}

namespace {

constexpr PageFaults kHeaderUnusable = kHeaderFault | kPageTypeFault | kPageIdFault | kZeroedPage;

}  // namespace

std::vector<FailingPage> failingPagesInUse(const PageVerdicts& verdicts, const AllocationState& state,
                                           const DatabaseFile& file) {
  std::vector<FailingPage> pages;
  auto take = [&](PageId page, PageFaults faults) {
    std::optional<bool> used = state.allocated(page);
    // Pages the allocation state marks free are dropped. When the state cannot tell, a page whose
    // only fault is being zeroed is dropped too.
    if (used == false || (!used && faults == kZeroedPage)) return;
    std::optional<OwnerKey> owner = state.holder(page);
    // With no owner from the allocation state, the page's own header is read, but only when none
    // of the faults make the header unusable.
    if (!owner && !(faults & kHeaderUnusable)) {
      if (auto header = file.loadPageHeader(page)) owner = OwnerKey{header->objectId, header->indexId};
    }
    pages.push_back({page, faults, owner});
  };
  for (const auto& [page, faults] : verdicts.failed()) take(page, faults);
  for (const PageRun& run : verdicts.zeroed())
    for (int32_t k = 0; k < run.count && !stopRequested(); ++k) take({run.first.fileId, run.first.pageNumber + k}, kZeroedPage);
  // Failed and zeroed pages end up in one list, sorted by page id.
  std::sort(pages.begin(), pages.end(), [](const FailingPage& a, const FailingPage& b) { return a.page < b.page; });
  return pages;
}

std::set<int32_t> objectsWithFailingPages(const DatabaseFile& file, const Catalog& catalog) {
  std::set<int32_t> objects;
  const PageVerdicts& verdicts = file.mappingVerdicts;
  // Returns empty without building the allocation state or the owner maps when the mapping pass
  // found no failed or zeroed page.
  if (verdicts.failed().empty() && verdicts.zeroed().empty()) return objects;
  AllocationState state(file);
  PageOwners owners(catalog);
  for (const FailingPage& page : failingPagesInUse(verdicts, state, file))
    if (auto object = page.owner ? owners.objectOf(*page.owner) : std::nullopt) objects.insert(*object);
  return objects;
}

}  // namespace orodorev
