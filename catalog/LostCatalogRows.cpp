/*
 * Rebuilds catalog rows that the decoded system tables lack, from what survives elsewhere: column
 * rows for user tables come from their rowset's stored column layout, and allocation unit rows
 * come from the owner index of the allocation units table. Both paths scan the leaf pages of a
 * system table's index with forEachLeafSlot. Each slot goes through a row parser that rejects
 * anything not shaped like the expected record. Results then pass through AgreedValues, so any key
 * the leaf rows disagree on is dropped. The two entry points only append to the Catalog vectors
 * they fill and return counts of what they added.
 */
#include "catalog/LostCatalogRows.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "app/ApplicationState.h"
#include "app/Text.h"
#include "catalog/RecordShapes.h"
#include "storage/ByteView.h"
#include "storage/PageHeader.h"

namespace orodorev {
namespace {

// Object and index ids of the system table indexes scanned here; the offset of slot s sits at
// kSlotArrayEnd - 2*s, so slot 0 takes the page's last two bytes.
constexpr int32_t kColumnsObject = 41;
constexpr int16_t kNameIndex = 2;
constexpr int32_t kAllocationUnitsObject = 7;
constexpr int16_t kOwnerIndex = 2;
constexpr int kSlotArrayEnd = kPageSize - 2;
// Rowset column status bits: dropped and uniqueifier columns are skipped, and the not-null bit
// becomes kColumnNotNull in the column row.
constexpr int32_t kRowsetColumnDropped = 0x02;
constexpr int32_t kRowsetColumnUniqueifier = 0x10;
constexpr int32_t kRowsetColumnNotNull = 0x80;
constexpr int32_t kColumnNotNull = 0x01;
// Upper bound on a name's byte length, that is 128 UTF-16 code units.
constexpr int kMaxNameBytes = 256;

// System type codes found in the low byte of a stored type info value; they choose how
// columnFromLayout splits the remaining bytes.
enum : uint8_t {
  kTimeType = 41,
  kDateTime2Type = 42,
  kDateTimeOffsetType = 43,
  kDecimalType = 106,
  kNumericType = 108,
  kVarBinaryType = 165,
  kVarCharType = 167,
  kBinaryType = 173,
  kCharType = 175,
  kNVarCharType = 231,
  kNCharType = 239,
};

using ColumnKey = std::pair<int32_t, int32_t>;  // object id, column id

// A leaf row of the name index: status byte (an index record with a NULL bitmap and
// variable-length columns), object id i32, number i16, column id i32, then the column
// count, the NULL bitmap, and the name as the first variable-length column.
std::optional<std::pair<ColumnKey, std::string>> nameIndexRow(ByteView page, int offset) {
  ByteView record(page.data() + offset, page.size() - offset);
  uint8_t status = record.u8(0);
  // Bits 1 to 3 of the status byte must equal 3, and bits 0x10 and 0x20 must both be set; any
  // other record kind is not a name row.
  if (((status >> 1) & 7) != 3 || !(status & 0x10) || !(status & 0x20)) return std::nullopt;
  if (!record.holds(0, 15)) return std::nullopt;
  int32_t objectId = record.i32(1);
  int16_t number = record.i16(5);
  int32_t columnId = record.i32(7);
  uint16_t columns = record.u16(11);
  // Only rows with number 0, a positive column id and exactly four columns are kept; anything else
  // yields no row rather than an error.
  if (number != 0 || columnId <= 0 || columns != 4) return std::nullopt;
  // The variable-column count follows the one-byte NULL bitmap at 13, so it sits at 14, and its
  // first offset entry at 16 gives the name's end with the high bit masked off. With count 1 the
  // name starts at 18, and an end of 28 gives 10 bytes, five UTF-16 units.
  int64_t variables = 13 + 1;
  uint16_t count = record.u16(variables);
  int64_t nameStart = variables + 2 + 2 * int64_t{count};
  int64_t nameEnd = record.u16(variables + 2) & 0x7FFF;
  // Rejects an empty offset array, a backward or odd-length span, a name longer than
  // kMaxNameBytes, or a span the record cannot hold.
  if (count == 0 || nameEnd < nameStart || nameEnd - nameStart > kMaxNameBytes || (nameEnd - nameStart) % 2 != 0 ||
      !record.holds(nameStart, nameEnd - nameStart))
    return std::nullopt;
  std::string name = utf16leToUtf8(record.data() + nameStart, static_cast<size_t>((nameEnd - nameStart) / 2));
  if (name.empty()) return std::nullopt;
  return std::make_pair(ColumnKey{objectId, columnId}, name);
}

// Calls take(page bytes, record offset) for every slot of the leaf pages of one index of
// a system table.
template <typename Take>
void forEachLeafSlot(const DatabaseFile& file, int32_t objectId, int16_t indexId, Take take) {
  // Only index pages of the requested index at level 0 are visited, so non-leaf pages and pages
  // that fail to load never reach take.
  auto pages = file.systemPageMap.find(objectId);
  if (pages == file.systemPageMap.end()) return;
  for (const MappedPage& entry : pages->second) {
    if (entry.pageType != kIndexPageType || entry.indexId != indexId) continue;
    auto page = file.loadDataPage({entry.fileId, entry.pageNumber});
    if (!page || page->header().level != 0) continue;
    ByteView bytes(page->data(), kPageSize);
    // slotCount is clamped to the number of two-byte entries that fit after the header, so a
    // damaged header cannot drive the loop off the page.
    int slots = std::clamp<int>(page->header().slotCount, 0, (kPageSize - kPageHeaderSize) / 2);
    for (int slot = 0; slot < slots; ++slot) {
      // Offsets pointing into the header or the slot array are skipped; take still has to check
      // the record's own length.
      int offset = bytes.u16(kSlotArrayEnd - 2 * slot);
      if (offset >= kPageHeaderSize && offset < kSlotArrayEnd) take(bytes, offset);
    }
  }
}

// Keeps what the leaf rows say of each key; a key two rows tell differently (a stale
// page beside the live one) is dropped.
template <typename Key, typename Value>
class AgreedValues {
 public:
  // A repeated key with an equal value changes nothing; a different value marks the key disputed
  // for good. For example, the values a, b, a for one key leave that key out of take's result.
  void add(const Key& key, const Value& value) {
    auto [at, added] = values_.emplace(key, value);
    if (!added && !(at->second == value)) disputed_.insert(key);
  }
  // Disputed keys are erased only here, and then the map is moved out; disputed_ keeps its keys.
  std::map<Key, Value> take() {
    for (const Key& key : disputed_) values_.erase(key);
    return std::move(values_);
  }

 private:
  std::map<Key, Value> values_;
  std::set<Key> disputed_;
};

// Column names keyed by object id and column id, from the name index of the columns table, with
// disputed keys removed.
std::map<ColumnKey, std::string> indexedColumnNames(const DatabaseFile& file) {
  AgreedValues<ColumnKey, std::string> names;
  forEachLeafSlot(file, kColumnsObject, kNameIndex, [&](ByteView page, int offset) {
    if (auto row = nameIndexRow(page, offset)) names.add(row->first, row->second);
  });
  return names.take();
}

// A leaf row of the owner index: status byte (an index record with a NULL bitmap), owner
// id i64, unit type u8, unit id i64, then the column count (3) and the NULL bitmap.
std::optional<AllocUnitRow> ownerIndexRow(ByteView page, int offset) {
  ByteView record(page.data() + offset, page.size() - offset);
  uint8_t status = record.u8(0);
  // Requires the index-record kind with a NULL bitmap and at least 21 bytes: owner id at 1, type
  // at 9, unit id at 10, a column count of 3 at 18, and the bitmap byte at 20.
  if (((status >> 1) & 7) != 3 || !(status & 0x10) || !record.holds(0, 21) || record.u16(18) != 3)
    return std::nullopt;
  AllocUnitRow unit;
  // Each 64-bit id is built from two 32-bit reads, with the one at the lower offset as the low
  // half.
  unit.ownerId = static_cast<int64_t>(record.u32(1) | (uint64_t{record.u32(5)} << 32));
  unit.type = record.u8(9);
  unit.allocationUnitId = static_cast<int64_t>(record.u32(10) | (uint64_t{record.u32(14)} << 32));
  // Non-positive ids and unit types outside 1 to 3 reject the row.
  if (unit.ownerId <= 0 || unit.allocationUnitId <= 0 || unit.type < 1 || unit.type > 3) return std::nullopt;
  return unit;
}

// Takes the first rowset row for index id 0 or 1 of the object, in vector order; only when there
// is none does it fall back to an index row with a positive rowset id.
std::optional<int64_t> rowsetOf(const Catalog& catalog, int32_t objectId) {
  for (const RowsetRow& rowset : catalog.rowsets)
    if (rowset.objectId == objectId && (rowset.indexId == 0 || rowset.indexId == 1)) return rowset.rowsetId;
  for (const IndexRow& index : catalog.indexes)
    if (index.objectId == objectId && (index.indexId == 0 || index.indexId == 1) && index.rowsetId > 0)
      return index.rowsetId;
  return std::nullopt;
}

bool isCharacterType(uint8_t type) {
  return type == kVarCharType || type == kCharType || type == kNVarCharType || type == kNCharType;
}

ColumnRow columnFromLayout(int32_t objectId, const RowsetColumnRow& stored) {
  ColumnRow column;
  column.objectId = objectId;
  column.number = 0;
  column.columnId = stored.rowsetColumnId;
  // The low byte of typeInfo is the system type, and userType is simply set equal to it.
  column.systemType = static_cast<uint8_t>(stored.typeInfo & 0xFF);
  column.userType = column.systemType;
  // For character and binary types, bits 8 to 23 hold the length, so 0x32A7 gives type 167 with
  // length 50. For decimal and numeric, bits 8 to 15 hold the precision and 16 to 23 the scale, so
  // 0x02126A gives precision 18 and scale 2. Time types keep only a scale.
  int32_t second = (stored.typeInfo >> 8) & 0xFF;
  switch (column.systemType) {
    case kVarBinaryType: case kVarCharType: case kBinaryType: case kCharType: case kNVarCharType: case kNCharType:
      column.length = static_cast<int16_t>((stored.typeInfo >> 8) & 0xFFFF);
      break;
    case kDecimalType: case kNumericType:
      column.precision = static_cast<uint8_t>(second);
      column.scale = static_cast<uint8_t>((stored.typeInfo >> 16) & 0xFF);
      column.length = static_cast<int16_t>(typeInfoSize(stored.typeInfo));
      break;
    case kTimeType: case kDateTime2Type: case kDateTimeOffsetType:
      column.scale = static_cast<uint8_t>(second);
      column.length = static_cast<int16_t>(typeInfoSize(stored.typeInfo));
      break;
    default:
      column.length = static_cast<int16_t>(typeInfoSize(stored.typeInfo));
  }
  // Only character types get a collation, taken from the application's current collation id; all
  // other types keep -1.
  if (isCharacterType(column.systemType)) column.collationId = static_cast<int32_t>(appState().currentCollationId);
  // Of the stored status, only the not-null bit carries over; maxInRowLength copies the length.
  column.status = (stored.status & kRowsetColumnNotNull) ? kColumnNotNull : 0;
  column.maxInRowLength = column.length;
  return column;
}

// The first IAM page of a unit's chain, found by the ids its header carries: the one
// no other precedes.
PageId firstIamPage(const DatabaseFile& file, int64_t unitId) {
  // Bits 16 to 47 of the unit id give the header object id and bits 48 to 63 the header index id.
  // For example, 0x0001000000050000 gives object 5 and index 1.
  auto headerObjectId = static_cast<int32_t>((static_cast<uint64_t>(unitId) >> 16) & 0xFFFFFFFFu);
  auto headerIndexId = static_cast<int16_t>((static_cast<uint64_t>(unitId) >> 48) & 0xFFFF);
  auto iams = file.iamPageMap.find(headerObjectId);
  if (iams == file.iamPageMap.end()) return {0, 0};
  for (const MappedPage& entry : iams->second) {
    if (entry.indexId != headerIndexId) continue;
    auto header = file.loadPageHeader({entry.fileId, entry.pageNumber});
    // Returns the first mapped IAM page, in map order, whose header has no previous page; headers
    // that fail to load are skipped, and {0, 0} means none was found.
    if (header && header->prevPage.pageNumber == 0) return {entry.fileId, entry.pageNumber};
  }
  return {0, 0};
}

// Every rowset id the catalog knows, taken from rowset rows and from index rows with a positive
// rowset id.
std::set<int64_t> knownRowsets(const Catalog& catalog) {
  std::set<int64_t> rowsets;
  for (const RowsetRow& rowset : catalog.rowsets) rowsets.insert(rowset.rowsetId);
  for (const IndexRow& index : catalog.indexes)
    if (index.rowsetId > 0) rowsets.insert(index.rowsetId);
  return rowsets;
}

}  // namespace

int recoverLostAllocationUnits(const DatabaseFile& file, Catalog& catalog) {
  std::set<std::pair<int64_t, uint8_t>> owned;
  for (const AllocUnitRow& unit : catalog.allocUnits) owned.insert({unit.ownerId, unit.type});
  std::set<int64_t> rowsets = knownRowsets(catalog);
  bool anyMissing = false;
  // Returns 0 without scanning when every known rowset already owns a unit of type 1; once the
  // scan runs, units of other types are filled in too.
  for (int64_t rowset : rowsets) anyMissing = anyMissing || !owned.count({rowset, 1});
  if (!anyMissing) return 0;

  AgreedValues<std::pair<int64_t, uint8_t>, int64_t> units;
  forEachLeafSlot(file, kAllocationUnitsObject, kOwnerIndex, [&](ByteView page, int offset) {
    if (auto unit = ownerIndexRow(page, offset)) units.add({unit->ownerId, unit->type}, unit->allocationUnitId);
  });
  int added = 0;
  for (const auto& [owner, unitId] : units.take()) {
    // Adds units only for known rowsets whose owner and type pair has no unit yet. First and root
    // pages stay {0, 0}; only the first IAM page is looked up.
    if (!rowsets.count(owner.first) || owned.count(owner)) continue;
    AllocUnitRow unit;
    unit.allocationUnitId = unitId;
    unit.type = owner.second;
    unit.ownerId = owner.first;
    unit.firstIamPage = firstIamPage(file, unit.allocationUnitId);
    catalog.allocUnits.push_back(unit);
    ++added;
  }
  return added;
}

int recoverLostColumns(const DatabaseFile& file, Catalog& catalog) {
  // A table counts as described when any column row with number 0 names it; only objects of type
  // "U " without one are rebuilt.
  std::set<int32_t> described;
  for (const ColumnRow& column : catalog.columns)
    if (column.number == 0) described.insert(column.objectId);
  // These are pointers into catalog.objects; only catalog.columns grows below, so they stay valid.
  std::vector<const ObjectRow*> bare;
  for (const ObjectRow& object : catalog.objects)
    if (object.type == "U " && !described.count(object.id)) bare.push_back(&object);
  if (bare.empty()) return 0;

  std::map<ColumnKey, std::string> names = indexedColumnNames(file);
  int recovered = 0;
  for (const ObjectRow* object : bare) {
    std::optional<int64_t> rowset = rowsetOf(catalog, object->id);
    if (!rowset) continue;
    std::set<int32_t> added;
    for (const RowsetColumnRow& stored : catalog.rowsetColumns) {
      if (stored.rowsetId != *rowset || (stored.status & (kRowsetColumnDropped | kRowsetColumnUniqueifier))) continue;
      ColumnRow column = columnFromLayout(object->id, stored);
      // Non-positive ids are skipped, and so is a second layout row for a column id already added,
      // so the first row wins.
      if (column.columnId <= 0 || !added.insert(column.columnId).second) continue;
      auto named = names.find({object->id, column.columnId});
      // A column the name index does not name, or whose name is disputed, becomes RepairColumn
      // plus its id, for example RepairColumn7.
      column.name = named != names.end() ? named->second : "RepairColumn" + std::to_string(column.columnId);
      catalog.columns.push_back(column);
    }
    // Counts tables that gained at least one column, not columns.
    if (!added.empty()) ++recovered;
  }
  return recovered;
}

}  // namespace orodorev
