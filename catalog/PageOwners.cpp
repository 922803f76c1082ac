#include "catalog/PageOwners.h"

#include "app/ApplicationState.h"

namespace orodorev {
namespace {

int32_t headerObjectIdOf(int64_t unitId) { return static_cast<int32_t>((static_cast<uint64_t>(unitId) >> 16) & 0xFFFFFFFFu); }
int16_t headerIndexIdOf(int64_t unitId) { return static_cast<int16_t>((static_cast<uint64_t>(unitId) >> 48) & 0xFFFF); }

int64_t unitIdOf(OwnerKey owner) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint16_t>(owner.indexId)) << 48) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(owner.objectId)) << 16));
}

}  // namespace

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
    if (objects_.count(owner.objectId)) return owner.objectId;
    return std::nullopt;
  }
  std::optional<int64_t> rowset;
  if (auto unit = unitRowsets_.find(owner); unit != unitRowsets_.end()) rowset = unit->second;
  else if (auto old = legacyUnitRowsets_.find(owner.objectId); old != legacyUnitRowsets_.end()) rowset = old->second;
  if (!rowset) return std::nullopt;
  auto object = rowsetObjects_.find(*rowset);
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

}  // namespace orodorev
