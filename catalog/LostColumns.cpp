/*
 * Rebuilds the column rows of user tables that have none in the catalog, using the table's stored
 * rowset column layout, and names each column from the leaf rows of the columns table's name
 * index. indexedColumnNames scans those leaf pages and parses each slot with nameIndexRow,
 * dropping any column that two rows name differently. recoverLostColumns then finds each table's
 * rowset with rowsetOf and turns each stored layout row into a column row with columnFromLayout.
 * Only catalog.columns is appended to.
 */
#include "catalog/LostColumns.h"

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

// Object and index id of the name index; the offset of slot s sits at kSlotArrayEnd - 2*s.
constexpr int32_t kColumnsObject = 41;
constexpr int16_t kNameIndex = 2;
constexpr int kSlotArrayEnd = kPageSize - 2;
// Dropped and uniqueifier layout rows are skipped; the not-null bit maps to kColumnNotNull.
constexpr int32_t kRowsetColumnDropped = 0x02;
constexpr int32_t kRowsetColumnUniqueifier = 0x10;
constexpr int32_t kRowsetColumnNotNull = 0x80;
constexpr int32_t kColumnNotNull = 0x01;
constexpr int kMaxNameBytes = 256;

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
  // The status byte must have bits 1 to 3 equal to 3 and bits 0x10 and 0x20 set, or the slot is
  // not a name row.
  if (((status >> 1) & 7) != 3 || !(status & 0x10) || !(status & 0x20)) return std::nullopt;
  if (!record.holds(0, 15)) return std::nullopt;
  int32_t objectId = record.i32(1);
  int16_t number = record.i16(5);
  int32_t columnId = record.i32(7);
  uint16_t columns = record.u16(11);
  if (number != 0 || columnId <= 0 || columns != 4) return std::nullopt;
  // The variable-column count sits at 14, after the bitmap byte at 13. With count 1 the name
  // starts at 18, and a first offset entry of 28, high bit masked, gives five UTF-16 units.
  int64_t variables = 13 + 1;
  uint16_t count = record.u16(variables);
  int64_t nameStart = variables + 2 + 2 * int64_t{count};
  int64_t nameEnd = record.u16(variables + 2) & 0x7FFF;
  // Rejects an empty offset array, a backward or odd span, a name over kMaxNameBytes, or bytes
  // beyond the record.
  if (count == 0 || nameEnd < nameStart || nameEnd - nameStart > kMaxNameBytes || (nameEnd - nameStart) % 2 != 0 ||
      !record.holds(nameStart, nameEnd - nameStart))
    return std::nullopt;
  std::string name = utf16leToUtf8(record.data() + nameStart, static_cast<size_t>((nameEnd - nameStart) / 2));
  if (name.empty()) return std::nullopt;
  return std::make_pair(ColumnKey{objectId, columnId}, name);
}

// Names the leaf rows give; a column two rows name differently (a stale page beside
// the live one) is left unnamed.
std::map<ColumnKey, std::string> indexedColumnNames(const DatabaseFile& file) {
  std::map<ColumnKey, std::string> names;
  std::set<ColumnKey> disputed;
  auto pages = file.systemPageMap.find(kColumnsObject);
  if (pages == file.systemPageMap.end()) return names;
  for (const MappedPage& entry : pages->second) {
    if (entry.pageType != kIndexPageType || entry.indexId != kNameIndex) continue;
    auto page = file.loadDataPage({entry.fileId, entry.pageNumber});
    // Only leaf pages of the name index that load are read; upper levels hold no names used here.
    if (!page || page->header().level != 0) continue;
    ByteView bytes(page->data(), kPageSize);
    // Clamping slotCount keeps the slot array reads inside the page even when the header is
    // damaged.
    int slots = std::clamp<int>(page->header().slotCount, 0, (kPageSize - kPageHeaderSize) / 2);
    for (int slot = 0; slot < slots; ++slot) {
      int offset = bytes.u16(kSlotArrayEnd - 2 * slot);
      // Offsets into the header or the slot array cannot start a record.
      if (offset < kPageHeaderSize || offset >= kSlotArrayEnd) continue;
      auto row = nameIndexRow(bytes, offset);
      if (!row) continue;
      // Once a key sees a second, different name it stays disputed, even if later rows repeat the
      // first name.
      auto [at, added] = names.emplace(row->first, row->second);
      if (!added && at->second != row->second) disputed.insert(row->first);
    }
  }
  // Disputed keys are removed only after every page is read, so page order does not matter.
  for (const ColumnKey& key : disputed) names.erase(key);
  return names;
}

// Takes the first rowset row for index id 0 or 1, in vector order, and falls back to index rows
// only when there is none.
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
  column.systemType = static_cast<uint8_t>(stored.typeInfo & 0xFF);
  column.userType = column.systemType;
  int32_t second = (stored.typeInfo >> 8) & 0xFF;
  // Character and binary types take their length from bits 8 to 23, so 0x32A7 is type 167 with
  // length 50. Decimal and numeric hold precision and scale in the next two bytes, and time types
  // hold only a scale.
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
  // Only character types get the application's current collation id; the rest keep -1.
  if (isCharacterType(column.systemType)) column.collationId = static_cast<int32_t>(appState().currentCollationId);
  column.status = (stored.status & kRowsetColumnNotNull) ? kColumnNotNull : 0;
  column.maxInRowLength = column.length;
  return column;
}

}  // namespace

int recoverLostColumns(const DatabaseFile& file, Catalog& catalog) {
  // A table with any column row numbered 0 is left alone; only objects of type "U " are rebuilt.
  std::set<int32_t> described;
  for (const ColumnRow& column : catalog.columns)
    if (column.number == 0) described.insert(column.objectId);
  // Pointers into catalog.objects, which stay valid because only catalog.columns grows below.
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
      // The first layout row for each positive column id wins; later duplicates are skipped.
      if (column.columnId <= 0 || !added.insert(column.columnId).second) continue;
      auto named = names.find({object->id, column.columnId});
      // Unnamed or disputed columns become RepairColumn plus the id, for example RepairColumn7.
      column.name = named != names.end() ? named->second : "RepairColumn" + std::to_string(column.columnId);
      catalog.columns.push_back(column);
    }
    // The result counts tables that got columns, not columns added.
    if (!added.empty()) ++recovered;
  }
  return recovered;
}

}  // namespace orodorev
