/*
 * Builds column descriptors from a type text and kind, resets the catalog, and answers lookups
 * over the loaded system rows: objects by name, types by id, a table's row count, and the child
 * and reference pairs derived after the load. Each lookup scans its list in load order, so the
 * first matching row wins.
 */
#include "catalog/Catalog.h"

namespace orodorev {

ColumnDescriptor makeDescriptor(const std::string& name, const std::string& typeText, int32_t kind) {
  ColumnDescriptor d;
  d.name = name;
  d.typeText = typeText;
  d.typeBytes = declaredByteCount(typeText);
  if (kindHasDeclaredLength(kind)) d.declaredLength = static_cast<int16_t>(declaredLengthOf(typeText));
  d.variable = kindIsVariable(kind);
  // Kinds above kXml are stored as kVarChar and kNoSqlType as kNVarChar; every other kind is kept.
  d.kind = kind > kXml ? kVarChar : (kind == kNoSqlType ? kNVarChar : kind);
  return d;
}

void Catalog::clear() {
  files.clear();
  schemas.clear();
  objects.clear();
  allocUnits.clear();
  rowsets.clear();
  columns.clear();
  legacyColumns.clear();
  legacyIndexes.clear();
  legacyRowCounts.clear();
  legacyTables.clear();
  types.clear();
  rowsetColumns.clear();
  references.clear();
  indexes.clear();
  indexColumns.clear();
  hobtColumns.clear();
  columnMaps.clear();
  childObjects.clear();
  referencePairs.clear();
  schema = TableSchema{};
}

ObjectRow Catalog::findObject(const std::string& name, const std::string& type) const {
  for (const ObjectRow& row : objects) {
    if (row.name != name) continue;
    // A same-name row of another type is returned only when that row's type is neither "U " nor "S
    // ".
    if (row.type == type || (row.type != "U " && row.type != "S ")) return row;
  }
  return ObjectRow{};
}

ScalarTypeRow Catalog::typeLookup(uint8_t systemType, int32_t userType) const {
  // The first pass needs the user type, the system type and schema id 1 to match together;
  // otherwise the row whose typeId equals the system type is used.
  for (const ScalarTypeRow& row : types)
    if (row.typeId == userType && row.systemType == systemType && row.schemaId == 1) return row;
  for (const ScalarTypeRow& row : types)
    if (row.typeId == systemType) return row;
  return ScalarTypeRow{};
}

ScalarTypeRow Catalog::legacyTypeLookup(uint8_t systemType, int32_t userType) const {
  constexpr int32_t kLastBuiltInUserType = 256;  // sysname
  // Numbers at or below 256 skip the user-type pass and resolve by system type alone.
  if (userType > kLastBuiltInUserType)
    for (const ScalarTypeRow& row : types)
      if (row.typeId == userType && row.systemType == systemType) return row;
  for (const ScalarTypeRow& row : types)
    if (row.typeId == systemType) return row;
  return ScalarTypeRow{};
}

std::optional<int64_t> Catalog::rowCountOf(int32_t objectId) const {
  if (auto legacy = legacyRowCounts.find(objectId); legacy != legacyRowCounts.end()) return legacy->second;
  std::optional<int64_t> count;
  for (const RowsetRow& rowset : rowsets) {
    // Only heap (0) and clustered (1) rowsets are summed, over every partition: rowsets of 10 and
    // 5 rows give 15. With no such rowset the result stays empty rather than 0.
    if (rowset.objectId != objectId || (rowset.indexId != 0 && rowset.indexId != 1)) continue;
    count = count.value_or(0) + rowset.rowCount;
  }
  return count;
}

void Catalog::deriveRelations() {
  // Both lists are cleared first, so a second call rebuilds them instead of appending duplicates.
  childObjects.clear();
  referencePairs.clear();
  for (const ObjectRow& object : objects)
    if (object.parentId > 0) childObjects.push_back({object.parentId, object.id, object.type});
  for (const ObjectRefRow& reference : references) {
    // Only references of these four classes become dependent-to-independent pairs.
    if (reference.refClass == 27 || reference.refClass == 28 || reference.refClass == 29 ||
        reference.refClass == 97)
      referencePairs.emplace_back(reference.dependentId, reference.independentId);
  }
}

}  // namespace orodorev
