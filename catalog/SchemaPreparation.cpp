// Working out a selected object's rowset, allocation units, data pages and the ordered
// column descriptors through which its records are decoded.

#include <algorithm>
#include <optional>
#include <set>
#include <cstdlib>

#include "app/ApplicationState.h"
#include "app/Text.h"
#include "catalog/Catalog.h"
#include "catalog/ModuleText.h"
#include "storage/DatabaseFile.h"
#include "storage/PageIdSet.h"

namespace orodorev {
namespace {

// Two object ids that differ only in bits 24 and 25 count as the same object when column rows are
// matched.
constexpr int32_t kObjectIdIgnoredBits = (1 << 24) | (1 << 25);
constexpr int32_t kIndexStatusKey = 1;
constexpr int32_t kIndexStatusUnique = 8;
constexpr int32_t kIndexStatusPrimaryKey = 32;
constexpr int32_t kIndexStatusUniqueConstraint = 64;
constexpr uint8_t kInRowDataUnit = 1;
constexpr uint8_t kLegacyNotNull = 0x01;  // syscolumns typestat

// Objects of these type codes get three text columns (id, type and name) instead of a rowset and a
// record layout.
const char* const kModuleTypes[] = {"PK", "X ", "P ", "C ", "FN", "IF", "TR", "V ", "D ", "TT", "F ", "TF"};

bool isModuleType(const std::string& type) {
  return std::find(std::begin(kModuleTypes), std::end(kModuleTypes), type) != std::end(kModuleTypes);
}

bool sameObject(int32_t a, int32_t b) { return (a & ~kObjectIdIgnoredBits) == (b & ~kObjectIdIgnoredBits); }

// Bits 16 to 47 of a unit id are the object id that its pages' headers carry.
int32_t headerObjectIdOf(const AllocUnitRow& unit) {
  return static_cast<int32_t>((static_cast<uint64_t>(unit.allocationUnitId) >> 16) & 0xFFFFFFFFu);
}

// Units numbered since SQL Server 2005 (not equal to their rowset id) carry the index
// id of their pages' headers in their top 16 bits; another object's pages may carry
// the same object id under another index id.
std::optional<int16_t> headerIndexIdOf(const AllocUnitRow& unit) {
  if (unit.allocationUnitId == unit.ownerId) return std::nullopt;
  return static_cast<int16_t>((static_cast<uint64_t>(unit.allocationUnitId) >> 48) & 0xFFFF);
}

// Fills the catalog's TableSchema for one object. The steps in build depend on their order,
// because each reads what earlier ones stored in s_: the chosen rowset before its units, the units
// before the pages, the columns before the descriptors, and the descriptors before the layout,
// preset texts and keys.
class SchemaBuilder {
 public:
  SchemaBuilder(Catalog& catalog, TableSchema& schema, const std::vector<ModuleValue>& moduleValues)
      : catalog_(catalog), s_(schema), moduleValues_(moduleValues) {}

  std::vector<ColumnDescriptor> build(const std::string& name, const std::string& type) {
    // The schema is reset first, so nothing from an object prepared earlier remains in it.
    s_ = TableSchema{};
    s_.object = catalog_.findObject(name, type);
    // An id of -1 from findObject means that no object matched; the schema then stays empty.
    if (s_.object.id == -1) return {};
    collectConstraints();
    if (isModuleType(s_.object.type)) return moduleDescriptors();
    // SQL 2000 has no rowsets or allocation units: the data pages are the pages whose header
    // carries the object id.
    legacy_ = appState().isSql2000;
    if (legacy_) {
      s_.dataPages = pagesOwnedBy(s_.object.id);
    } else {
      // The chosen rowset names the in-row unit, and the rowset list gives the units whose pages
      // are collected.
      chooseRowset();
      collectRowsets();
      chooseInRowUnit();
      collectDataPages();
    }
    collectColumns();
    if (!legacy_) collectRowsetColumns();
    collectKeyColumns();
    buildDescriptors();
    applyLayout();
    presetTextsWithoutStorage();
    markKeys();
    // descriptors_ is stored in the schema and also returned.
    s_.descriptors = descriptors_;
    return descriptors_;
  }

 private:
  void collectConstraints() {
    for (const ObjectRow& row : catalog_.objects) {
      if (row.parentId != s_.object.id) continue;
      ConstraintEntry entry;
      entry.name = row.name;
      entry.type = row.type;
      // On SQL 2000 each entry takes the parent table's id instead of its own.
      entry.id = appState().isSql2000 ? row.parentId : row.id;
      entry.primaryKey = row.type == "PK";
      entry.unique = row.type == "UQ";
      entry.foreignKey = row.type == "F ";
      s_.constraints.push_back(entry);
    }
  }

  std::vector<ColumnDescriptor> moduleDescriptors() {
    s_.hasRowset = false;
    // A module's three columns are fixed texts built from the object row itself, with no storage
    // behind them.
    const std::string texts[] = {std::to_string(s_.object.id), s_.object.type, s_.object.name};
    const char* names[] = {"id", "type", "name"};
    for (int k = 0; k < 3; ++k) {
      ColumnDescriptor descriptor = makeDescriptor(names[k], "", kChar);
      descriptor.valueText = texts[k];
      descriptors_.push_back(descriptor);
    }
    s_.descriptors = descriptors_;
    return descriptors_;
  }

  // Pages whose header carries the object id, and the index id when one is given.
  std::vector<PageId> pagesOwnedBy(int32_t headerObjectId, std::optional<int16_t> headerIndexId = {}) const {
    std::vector<PageId> pages;
    const DatabaseFile* file = catalog_.file();
    if (!file) return pages;
    auto it = file->dataPageMap.find(headerObjectId);
    if (it == file->dataPageMap.end()) return pages;
    for (const MappedPage& page : it->second) {
      // Only pages of the data page type count; other pages under the same object id are skipped.
      if (page.pageType != kDataPageType) continue;
      // Without an index id, the pages of every index under the header object id are taken.
      if (headerIndexId && page.indexId != *headerIndexId) continue;
      pages.push_back({page.fileId, page.pageNumber});
    }
    return pages;
  }

  void chooseRowset() {
    bool found = false;
    for (const RowsetRow& row : catalog_.rowsets) {
      if (row.objectId != s_.object.id) continue;
      s_.hasRowset = true;
      // Only a rowset with index id 0 or 1 is chosen, and the lowest of them wins, so a 0 beats a
      // 1. Any rowset of the object, whatever its index id, still sets hasRowset.
      if (row.indexId != 0 && row.indexId != 1) continue;
      if (!found || row.indexId <= s_.rowset.indexId) s_.rowset = row;
      found = true;
    }
    if (found) return;
    // The first index row that has a rowset id is taken, whatever its index id.
    for (const IndexRow& index : catalog_.indexes) {
      if (index.objectId != s_.object.id || index.rowsetId == 0) continue;
      // Its sysrowsets row is lost; the index row still names the rowset.
      s_.rowset.rowsetId = index.rowsetId;
      s_.rowset.objectId = index.objectId;
      s_.rowset.indexId = index.indexId;
      s_.alternateRowset = true;
      s_.hasRowset = true;
      return;
    }
  }

  void collectRowsets() {
    for (const RowsetRow& row : catalog_.rowsets)
      if (row.objectId == s_.object.id) s_.rowsets.push_back(row);
    if (!s_.rowsets.empty()) return;
    for (const IndexRow& index : catalog_.indexes) {
      if (index.objectId != s_.object.id || index.rowsetId == 0) continue;
      RowsetRow pseudo;
      pseudo.rowsetId = index.rowsetId;
      pseudo.objectId = index.objectId;
      pseudo.indexId = index.indexId;
      s_.rowsets.push_back(pseudo);
    }
  }

  void chooseInRowUnit() {
    // When several in-row data units match the chosen rowset, the last one wins.
    for (const AllocUnitRow& unit : catalog_.allocUnits)
      if (unit.ownerId == s_.rowset.rowsetId && unit.type == kInRowDataUnit) s_.inRowAllocUnit = unit;
  }

  bool ownedByTable(const AllocUnitRow& unit) const {
    for (const RowsetRow& rowset : s_.rowsets)
      if (unit.ownerId == rowset.rowsetId) return true;
    return false;
  }

  bool matchesUnitId(const AllocUnitRow& unit) const {
    for (const RowsetRow& rowset : s_.rowsets)
      if (unit.allocationUnitId == rowset.rowsetId) return true;
    return false;
  }

  void collectDataPages() {
    for (const AllocUnitRow& unit : catalog_.allocUnits)
      if (ownedByTable(unit)) s_.allocUnits.push_back(unit);
    // For a rowset taken from an index row, units are also matched when their own id equals a
    // rowset id, the numbering in which a unit shares its rowset's id.
    if (s_.allocUnits.empty() && s_.alternateRowset) {
      for (const AllocUnitRow& unit : catalog_.allocUnits)
        if (matchesUnitId(unit)) s_.allocUnits.push_back(unit);
    }
    // Units of one table can share the object id its pages carry (the indexes of a
    // table upgraded from SQL 2000): a page is listed once, or its rows would be too.
    PageIdSet listed;
    for (const AllocUnitRow& unit : s_.allocUnits) {
      // A unit numbered as its rowset gives no index id, so every data page under that header
      // object id is taken.
      for (const PageId& page : pagesOwnedBy(headerObjectIdOf(unit), headerIndexIdOf(unit))) {
        // For a rowset taken from an index row, each page is also recorded in dataPageKeys as
        // text, and a page whose key is already there is skipped.
        if (s_.alternateRowset) {
          std::string key = std::to_string(page.fileId) + std::to_string(page.pageNumber);
          if (!s_.dataPageKeys.insert(key).second) continue;
        }
        if (listed.insert(page)) s_.dataPages.push_back(page);
      }
    }
    // When no unit yields a page, this falls back to the pages whose header carries the object's
    // own id.
    if (s_.dataPages.empty()) s_.dataPages = pagesOwnedBy(s_.object.id);
  }

  void collectColumns() {
    if (legacy_) {
      for (const LegacyColumnRow& column : catalog_.legacyColumns) {
        // When column ids repeat, the first row seen is kept.
        if (!sameObject(column.objectId, s_.object.id)) continue;
        bool seen = std::any_of(s_.legacyColumns.begin(), s_.legacyColumns.end(),
                                [&](const LegacyColumnRow& c) { return c.columnId == column.columnId; });
        if (!seen) s_.legacyColumns.push_back(column);
      }
      return;
    }
    for (const ColumnRow& column : catalog_.columns) {
      // Only rows whose number is 0 are taken, and a repeated column id keeps the first row seen.
      if (!sameObject(column.objectId, s_.object.id) || column.number != 0) continue;
      bool seen = std::any_of(s_.columns.begin(), s_.columns.end(),
                              [&](const ColumnRow& c) { return c.columnId == column.columnId; });
      if (!seen) s_.columns.push_back(column);
    }
  }

  void collectRowsetColumns() {
    // The layout comes from sysrscols when it has rows for the rowset; only when it has none are
    // syshobtcolumns and the column map read.
    int64_t rowsetId = s_.rowset.rowsetId;
    for (const RowsetColumnRow& row : catalog_.rowsetColumns)
      if (row.rowsetId == rowsetId) s_.rowsetColumns.push_back(row);
    if (!s_.rowsetColumns.empty()) return;
    for (const HobtColumnRow& row : catalog_.hobtColumns)
      if (row.hobtId == rowsetId) s_.hobtColumns.push_back(row);
    // The rowset's column map names, for each table column, the hobt column that
    // stores it: a clustered index stores its key columns first, so the two numberings
    // differ. Without any map rows the numberings are taken to agree.
    for (const RowsetColumnMapRow& map : catalog_.columnMaps) {
      if (map.rowsetId != rowsetId) continue;
      s_.columnMaps.push_back(map);
      // A hobt column that no map row names keeps the mappedColumnId it already had; applyLayout
      // turns any hobt column without a matching descriptor into a dropped placeholder.
      for (HobtColumnRow& hobt : s_.hobtColumns)
        if (hobt.hobtColumnId == map.hobtColumnId) hobt.mappedColumnId = map.rowsetColumnId;
    }
    if (s_.columnMaps.empty())
      for (HobtColumnRow& hobt : s_.hobtColumns) hobt.mappedColumnId = hobt.hobtColumnId;
  }

  void collectKeyColumns() {
    for (const IndexRow& index : catalog_.indexes) {
      if (index.objectId != s_.object.id) continue;
      s_.indexes.push_back(index);
      // Every index of the object is kept, but key columns are read only for indexes that have the
      // key bit and an index id above 0.
      if (!(index.status & kIndexStatusKey) || index.indexId <= 0) continue;
      for (IndexColumnRow column : catalog_.indexColumns) {
        if (column.objectId != s_.object.id || column.indexId != index.indexId) continue;
        // The index's status is copied onto each column row, so markKeys can tell a primary key, a
        // unique index and a unique constraint apart.
        column.indexStatus = index.status;
        s_.indexColumns.push_back(column);
      }
    }
  }

  ColumnDescriptor describe(uint8_t systemType, int32_t userType, int16_t length, const std::string& name) const {
    ScalarTypeRow type = legacy_ ? catalog_.legacyTypeLookup(systemType, userType)
                                 : catalog_.typeLookup(systemType, userType);
    // System type 34 maps to kImage here; every other type goes through kindForSystemType.
    int32_t kind = systemType == 34 ? kImage : kindForSystemType(systemType);
    // The type text always carries the stored length in parentheses, so an int column of length 4
    // reads int(4).
    return makeDescriptor(name, type.name + "(" + std::to_string(length) + ")", kind);
  }

  void buildDescriptors() {
    if (legacy_) {
      for (const LegacyColumnRow& column : s_.legacyColumns) {
        if (column.systemType == 0) continue;
        ColumnDescriptor d = describe(column.systemType, column.userType, column.length, column.name);
        d.nullable = !(column.typeStatus & kLegacyNotNull);
        d.columnId = d.ordinal = column.columnId;
        d.precision = column.precision;
        d.scale = column.scale;
        d.collationId = column.collationId;
        // A SQL 2000 record's null bitmap has a bit for every column id, and the
        // column's stored offset places it: a byte offset in the fixed part, or -n for
        // the n-th variable-length column.
        d.nullBit = column.columnId;
        // secondOffset receives the same stored offset as leafOffset.
        d.leafOffset = column.offset;
        d.secondOffset = column.offset;
        descriptors_.push_back(d);
      }
    } else {
      for (const ColumnRow& column : s_.columns) {
        if (column.systemType == 0) continue;
        ColumnDescriptor d = describe(column.systemType, column.userType, column.length, column.name);
        // CLR-typed columns with user types 129 and 128 are given the geometry and hierarchyid
        // kinds.
        if (d.kind == kClrType && column.userType == 129) d.kind = kGeometry;
        if (d.kind == kClrType && column.userType == 128) d.kind = kHierarchyId;
        // Status bit 0 set means the column allows no NULL; bit 24 marks a sparse column.
        d.nullable = !(column.status & 1);
        d.sparse = (column.status >> 24) & 1;
        d.statusBit3 = column.status & 8;
        d.columnId = d.ordinal = column.columnId;
        d.precision = column.precision;
        d.scale = column.scale;
        d.collationId = column.collationId;
        d.identityText = column.identityText;
        descriptors_.push_back(d);
      }
    }
    // stable_sort by column id keeps catalog order among equal ids, and dropped placeholders are
    // appended only after this sort.
    std::stable_sort(descriptors_.begin(), descriptors_.end(),
                     [](const ColumnDescriptor& a, const ColumnDescriptor& b) { return a.columnId < b.columnId; });
  }

  ColumnDescriptor* descriptorFor(int32_t columnId) {
    for (ColumnDescriptor& d : descriptors_)
      if (d.columnId == columnId) return &d;
    return nullptr;
  }

  void applyLayout() {
    for (const RowsetColumnRow& row : s_.rowsetColumns) {
      if (ColumnDescriptor* d = descriptorFor(row.rowsetColumnId)) {
        // The low 16 bits of offset are sign-extended: a positive value is an offset in the fixed
        // part and a negative one a variable index. ordinal becomes the record position.
        d->leafOffset = static_cast<int16_t>(row.offset & 0xFFFF);
        d->ordinal = row.hobtColumnId;
        d->nullBit = row.nullBit;
        d->hasLayout = true;
      }
    }
    for (const HobtColumnRow& hobt : s_.hobtColumns) {
      // A hobt column with no matching descriptor becomes a placeholder with
      // kDroppedColumnOrdinal, and droppedOrdinals_ records its hobt column id in the same order.
      ColumnDescriptor* d = hobt.mappedColumnId >= 0 ? descriptorFor(hobt.mappedColumnId) : nullptr;
      if (d) {
        d->leafOffset = hobt.leafOffset;
        d->nullBit = hobt.nullBit;
        d->ordinal = hobt.hobtColumnId;
        d->hasLayout = true;
      } else {
        ColumnDescriptor dropped;
        dropped.columnId = hobt.hobtColumnId;
        dropped.ordinal = kDroppedColumnOrdinal;
        droppedOrdinals_.push_back(hobt.hobtColumnId);
        descriptors_.push_back(dropped);
      }
    }
    // With no layout rows at all, every descriptor counts as laid out, so none of them gets a
    // preset text.
    if (s_.rowsetColumns.empty() && s_.hobtColumns.empty())
      for (ColumnDescriptor& d : descriptors_) d.hasLayout = true;
  }

  std::string presetText(int32_t ordinal) const {
    std::string text;
    std::string objectId = std::to_string(s_.object.id);
    std::string subObjectId = std::to_string(ordinal);
    for (const ModuleValue& value : moduleValues_) {
      // All matching values are concatenated in moduleValues order; the ids are compared as
      // decimal text.
      if (value.objectId != objectId || value.subObjectId != subObjectId || value.value.empty()) continue;
      text += decodeModuleValue(value.value).text;
    }
    return text;
  }

  void presetTextsWithoutStorage() {
    size_t dropped = 0;
    for (ColumnDescriptor& d : descriptors_) {
      // Placeholders take their ids from droppedOrdinals_ in push order, which matches their order
      // in descriptors_ because both were appended in the same loop.
      if (d.ordinal == kDroppedColumnOrdinal && dropped < droppedOrdinals_.size()) {
        d.valueText = presetText(droppedOrdinals_[dropped++]);
      } else if (!d.hasLayout) {
        d.valueText = presetText(d.ordinal);
      }
    }
  }

  void markKeys() {
    for (ColumnDescriptor& d : descriptors_) {
      for (const IndexColumnRow& column : s_.indexColumns) {
        // An index column row's internalProperty is compared with the descriptor's column id.
        if (column.internalProperty != d.columnId) continue;
        if (column.indexStatus & kIndexStatusPrimaryKey) {
          d.primaryKey = true;
          // firstSmallProperty is recorded with the table and column names of each primary key
          // column.
          s_.primaryKeyColumns.push_back({s_.object.name, d.name, column.firstSmallProperty});
        }
        if (column.indexStatus & kIndexStatusUnique) d.uniqueIndex = true;
        if (column.indexStatus & kIndexStatusUniqueConstraint) {
          d.uniqueConstraint = true;
          d.uniqueKeyOrdinal = column.firstSmallProperty;
        }
      }
    }
  }

  Catalog& catalog_;
  TableSchema& s_;
  const std::vector<ModuleValue>& moduleValues_;
  bool legacy_ = false;
  std::vector<ColumnDescriptor> descriptors_;
  std::vector<int32_t> droppedOrdinals_;
};

}  // namespace

std::vector<ColumnDescriptor> Catalog::prepareObjectSchema(const std::string& name, const std::string& type,
                                                           const std::vector<ModuleValue>& moduleValues) {
  // This writes into the catalog's own schema member, replacing whatever an earlier call prepared.
  return SchemaBuilder(*this, schema, moduleValues).build(name, type);
}

}  // namespace orodorev
