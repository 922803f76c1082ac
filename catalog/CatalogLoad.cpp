// The catalog load: every system base table read from its pages into row lists.

#include <cinttypes>

#include "app/ApplicationState.h"
#include "app/Text.h"
#include "catalog/Catalog.h"
#include "catalog/LostCatalogRows.h"
#include "catalog/SystemTableReader.h"
#include "storage/BootPage.h"
#include "storage/ByteView.h"
#include "storage/FileSet.h"

namespace orodorev {
namespace {

// Object ids of the system tables passed to forEachSystemRecord. Id 4 is named twice and id 3
// serves both layouts, so which table they denote depends on the SQL 2000 mode chosen in
// readObjects.
enum SystemObject : int32_t {
  kLegacyObjects = 1,
  kLegacyIndexes = 2,
  kRowsetColumns = 3,  // syscolumns in the SQL 2000 layout
  kRowsetColumnMaps = 4,
  kLegacyTypes = 4,  // systypes in the SQL 2000 layout
  kRowsets = 5,
  kAllocationUnits = 7,
  kHobtColumns = 13,
  kObjects = 34,
  kColumns = 41,
  kScalarTypes = 50,
  kIndexes = 54,
  kIndexColumns = 55,
  kClassObjects = 64,
  kObjectReferences = 74,
  kLegacyAllocationUnits = 99,
  kMoreColumns = 2187,
};

// The fixed part of a record as the readers address it: byte n is the n-th byte after
// the 4-byte record header. Reads outside it leave the field's initial value.
class FixedPart {
 public:
  // Without fixed data the view is empty and present() is false, so every later read leaves its
  // field unchanged.
  explicit FixedPart(const CPrimaryRecord& record)
      : view_(record.fixedData ? ByteView(record.fixedData->data(),
                                          static_cast<int64_t>(record.fixedData->size()))
                               : ByteView()),
        present_(record.fixedData.has_value()) {}

  bool present() const { return present_; }
  int64_t size() const { return view_.size(); }
  // atLeast checks only a threshold length. Some readers then read fields that start at or past
  // that threshold, so the bounds check inside read decides whether such a field is filled.
  bool atLeast(int64_t length) const { return present_ && view_.size() >= length; }

  template <typename T>
  void read(int64_t offset, T& field) const {
    // Unless the view holds all sizeof(T) bytes at the offset, the field keeps the value it had.
    if (!view_.holds(offset, sizeof(T))) return;
    uint64_t value = 0;
    // Assembles the value little-endian, whatever the host order: bytes 0x34 0x12 give 0x1234 for
    // an int16_t.
    for (size_t k = 0; k < sizeof(T); ++k) value |= static_cast<uint64_t>(view_.u8(offset + static_cast<int64_t>(k))) << (8 * k);
    field = static_cast<T>(value);
  }

 private:
  ByteView view_;
  bool present_;
};

// The record's first variable-length column as UTF-16LE text, when it has data.
std::optional<std::string> nameColumn(const CPrimaryRecord& record) {
  // Returns empty when the record has no variable-length columns or its first one has no data.
  if (record.varColumns.empty() || !record.varColumns[0].data) return std::nullopt;
  const RecordBytes& bytes = *record.varColumns[0].data;
  // The byte count is halved into UTF-16 units, so an odd trailing byte is dropped.
  return utf16leToUtf8(bytes.data(), bytes.size() / 2, true);
}

class RepairCounter {
 public:
  // Writes the prefix followed by the current count, then advances it: "RepairColumn0", then
  // "RepairColumn1", until reset.
  std::string next(const char* prefix) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIu64, prefix, value_++);
    return text;
  }
  void reset() { value_ = 0; }

 private:
  uint64_t value_ = 0;
};

// A missing name and an empty stored name both get a generated name, and each one uses up a
// number.
std::string columnName(const CPrimaryRecord& record, RepairCounter& counter) {
  auto stored = nameColumn(record);
  std::string name = stored ? *stored : counter.next("RepairColumn");
  if (name.empty()) name = counter.next("RepairColumn");
  return name;
}

// Seed and increment of an identity column, from its second variable-length column.
std::string identityText(const CPrimaryRecord& record) {
  // A record with fewer than two variable-length columns yields an empty text, which decodeColumn
  // stores as is.
  if (record.varColumns.size() < 2) return {};
  const VarColumn& column = record.varColumns[1];
  ByteView value = column.data ? ByteView(column.data->data(), static_cast<int64_t>(column.data->size()))
                               : ByteView();
  int64_t length = column.length;
  long long seed = 1;
  long long increment = 1;
  // With 24 or more bytes, a zero word at 4 and a nonzero word at 0 select 64-bit seed and
  // increment at 8 and 16, each built from two 32-bit halves with the low half first. Any other
  // 24-byte value reads 32-bit words at 4 and 8.
  if (length >= 24) {
    if (value.u32(4) == 0 && value.u32(0) != 0) {
      seed = static_cast<long long>(value.u32(8) | (static_cast<uint64_t>(value.u32(12)) << 32));
      increment = static_cast<long long>(value.u32(16) | (static_cast<uint64_t>(value.u32(20)) << 32));
    } else {
      seed = value.u32(4);
      increment = value.u32(8);
    }
  } else if (length >= 12) {
    seed = value.u32(4);
    increment = value.u32(8);
  } else if (length >= 6) {
    seed = value.u16(2);
    increment = value.u16(4);
  }
  // A zero increment is shown as 1. A 12-byte value with 10 at offset 4 and 0 at offset 8 gives
  // "identity(10,1)".
  if (increment == 0) increment = 1;
  char text[64];
  std::snprintf(text, sizeof text, "identity(%lld,%lld)", seed, increment);
  return text;
}

class CatalogLoader {
 public:
  CatalogLoader(DatabaseFile& file, Catalog& catalog) : file_(file), catalog_(catalog) {}

  void load(const std::string& primaryPath) {
    // The order is required. Schemas come before objects because objectName prefixes schema names.
    // readObjects decides the SQL 2000 mode that picks the allocation-unit table, the column
    // reader and the type reader. The lost-row recovery and deriveRelations run only after every
    // list is filled.
    catalog_.clear();
    readDatabaseName(file_);
    catalog_.files = readFileRows(file_);
    // With a page source, the file rows are completed from the files that source already holds.
    // Without one, secondary files are looked for from the primary path.
    if (file_.pageSource()) {
      completeFromSource();
    } else {
      discoverSecondaryFiles(file_, catalog_.files, primaryPath);
    }
    readSchemas();
    readObjects();
    readAllocationUnits();
    readRowsets();
    if (appState().isSql2000) {
      readLegacyColumns();
    } else {
      readColumns();
    }
    readScalarTypes();
    if (!appState().isSql2000) {
      readRowsetColumns();
      readObjectReferences();
      readIndexes();
      readIndexColumns();
      readHobtColumns();
      readRowsetColumnMaps();
      recoverLostColumns(file_, catalog_);
      recoverLostAllocationUnits(file_, catalog_);
      catalog_.deriveRelations();
    }
  }

 private:
  // The source holds every file's pages: the file list only learns their sizes.
  void completeFromSource() {
    // With no file rows read, every held file row is taken as it stands.
    if (catalog_.files.empty()) {
      for (const auto& [fileId, row] : file_.secondaryFileMap) catalog_.files.push_back(row);
      return;
    }
    for (FileRow& row : catalog_.files) {
      // File 1 takes the opened file's page count and size. Held secondary files take theirs from
      // the map, and their data offset is reset to 0.
      if (row.fileId == 1) {
        row.pageCount = file_.pageCount();
        row.fileSize = file_.fileSize();
      }
      auto held = file_.secondaryFileMap.find(row.fileId);
      if (held == file_.secondaryFileMap.end()) continue;
      row.fileSize = held->second.fileSize;
      row.pageCount = held->second.pageCount;
      row.dataOffset = 0;
    }
  }

  using Visit = std::function<void(const CPrimaryRecord&, const CDataPage&)>;

  void each(int32_t objectId, SkippedRecords skipped, const Visit& visit) {
    // The skipped-records choice is passed through unchanged. Each reader picks either type four
    // only or types three and four.
    forEachSystemRecord(file_, objectId, skipped, visit);
  }

  void readSchemas() {
    each(kClassObjects, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      SchemaRow row;
      FixedPart fixed(record);
      // A record shorter than 10 fixed bytes still adds a SchemaRow with initial values.
      if (fixed.atLeast(10)) {
        fixed.read(1, row.id);
        fixed.read(5, row.status);
        row.name = nameColumn(record).value_or("");
      }
      catalog_.schemas.push_back(row);
    });
  }

  void readObjects() {
    // The counter is reset before and after, so repair names for objects start at 0 and do not
    // carry into the column readers.
    counter_.reset();
    readObjectsFrom(kObjects, false);
    // An empty object list from the newer objects table is what selects the SQL 2000 layout;
    // sysobjects is then read instead.
    appState().isSql2000 = catalog_.objects.empty();
    if (appState().isSql2000) readObjectsFrom(kLegacyObjects, true);
    counter_.reset();
  }

  void readObjectsFrom(int32_t objectId, bool legacyLayout) {
    each(objectId, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      FixedPart fixed(record);
      ObjectRow row;
      fixed.read(0, row.id);
      // Unlike most readers, a record that is short or has a non-positive id is dropped entirely
      // rather than kept with initial values.
      if (!fixed.atLeast(20) || row.id <= 0) return;
      if (legacyLayout) {
        int16_t ownerId = -1;  // sysobjects uid, the owner's user id
        // The legacy owner is a 16-bit id widened into schemaId, so objectName matches it against
        // schema ids in the same way.
        fixed.read(8, ownerId);
        row.schemaId = ownerId;
      } else {
        fixed.read(4, row.schemaId);
      }
      fixed.read(8, row.schemaClass);
      fixed.read(9, row.status);
      uint8_t first = 0, second = 0;
      // The two type characters sit at 4 and 5 in the legacy layout and at 13 and 14 otherwise.
      // The parent id is at 24 or 15.
      fixed.read(legacyLayout ? 4 : 13, first);
      fixed.read(legacyLayout ? 5 : 14, second);
      row.type = {static_cast<char>(first), static_cast<char>(second)};
      fixed.read(legacyLayout ? 24 : 15, row.parentId);
      fixed.read(19, row.parentClass);
      fixed.read(20, row.internalProperty);
      row.name = objectName(record, row.schemaId);
      catalog_.objects.push_back(row);
    });
  }

  std::string objectName(const CPrimaryRecord& record, int32_t schemaId) {
    auto stored = nameColumn(record);
    // A missing name becomes "Repairname<n>" but an empty one "RepairColumn<n>", both drawn from
    // the same counter.
    std::string name = stored ? *stored : counter_.next("Repairname");
    if (name.empty()) name = counter_.next("RepairColumn");
    for (const SchemaRow& schema : catalog_.schemas) {
      // Only a schema with status 0 prefixes the name: schema "dbo" with the object "Orders" gives
      // "dbo.Orders".
      if (schema.id == schemaId && schema.status == 0) return schema.name + "." + name;
    }
    return name;
  }

  void readAllocationUnits() {
    // In SQL 2000 mode the allocation units are read from object 99 instead of 7.
    int32_t objectId = appState().isSql2000 ? kLegacyAllocationUnits : kAllocationUnits;
    each(objectId, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      AllocUnitRow row;
      FixedPart fixed(record);
      if (fixed.atLeast(39)) {
        fixed.read(0, row.allocationUnitId);
        fixed.read(8, row.type);
        fixed.read(9, row.ownerId);
        fixed.read(17, row.status);
        fixed.read(21, row.filegroupId);
        readPagePointer(fixed, 23, row.firstPage);
        readPagePointer(fixed, 29, row.rootPage);
        readPagePointer(fixed, 35, row.firstIamPage);
      }
      catalog_.allocUnits.push_back(row);
    });
  }

  // A page pointer is a page number followed, 4 bytes later, by its file id; the three pointers
  // start 6 bytes apart.
  static void readPagePointer(const FixedPart& fixed, int64_t offset, PageId& page) {
    fixed.read(offset, page.pageNumber);
    fixed.read(offset + 4, page.fileId);
  }

  void readRowsets() {
    each(kRowsets, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      RowsetRow row;
      FixedPart fixed(record);
      if (fixed.atLeast(27)) {
        fixed.read(0, row.rowsetId);
        fixed.read(8, row.ownerType);
        fixed.read(9, row.objectId);
        fixed.read(13, row.indexId);
        fixed.read(17, row.partitionNumber);
        fixed.read(21, row.status);
        fixed.read(25, row.filegroupId);
        // rowCount starts at the threshold offset 27, so the record must hold all of its bytes
        // beyond 27 for the count to be read.
        fixed.read(27, row.rowCount);
      }
      catalog_.rowsets.push_back(row);
    });
  }

  void readColumns() {
    counter_.reset();
    // Both column tables go into one list, and the counter runs across both, so repair names never
    // repeat between them.
    for (int32_t objectId : {kColumns, kMoreColumns}) {
      each(objectId, SkippedRecords::TypesThreeAndFour, [&](const CPrimaryRecord& record, const CDataPage&) {
        catalog_.columns.push_back(decodeColumn(record));
      });
    }
    counter_.reset();
  }

  ColumnRow decodeColumn(const CPrimaryRecord& record) {
    ColumnRow row;
    FixedPart fixed(record);
    if (!fixed.atLeast(37)) return row;
    fixed.read(0, row.objectId);
    fixed.read(4, row.number);
    fixed.read(6, row.columnId);
    row.name = columnName(record, counter_);
    fixed.read(10, row.systemType);
    fixed.read(11, row.userType);
    fixed.read(15, row.length);
    fixed.read(17, row.precision);
    fixed.read(18, row.scale);
    fixed.read(19, row.collationId);
    fixed.read(23, row.status);
    fixed.read(27, row.maxInRowLength);
    fixed.read(29, row.xmlCollectionId);
    fixed.read(33, row.defaultObjectId);
    fixed.read(37, row.checkObjectId);
    // Only columns whose status is exactly 5 get an identity text.
    if (row.status == 5) row.identityText = identityText(record);
    return row;
  }

  void readLegacyColumns() {
    // Reads the legacy index table twice over: every heap or clustered row with 48 fixed bytes
    // records its row count, and only index-1 rows with 64 bytes become index entries. A later row
    // for the same object overwrites the earlier one.
    each(kLegacyIndexes, SkippedRecords::TypesThreeAndFour, [&](const CPrimaryRecord& record, const CDataPage& page) {
      FixedPart fixed(record);
      LegacyIndexEntry entry;
      fixed.read(14, entry.indexId);
      // The heap or clustered index row counts the table's rows: rowcnt at fixed 40.
      if ((entry.indexId == 0 || entry.indexId == 1) && fixed.atLeast(48)) {
        int32_t objectId = 0;
        int64_t rowCount = 0;
        fixed.read(0, objectId);
        fixed.read(40, rowCount);
        catalog_.legacyRowCounts[objectId] = rowCount;
      }
      if (!fixed.atLeast(64) || entry.indexId != 1) return;
      fixed.read(0, entry.objectId);
      // The file id comes from the header of the page holding the record, not from the record.
      entry.fileId = page.header().thisPage.fileId;
      fixed.read(8, entry.firstPage);
      fixed.read(64, entry.firstIamPage);
      catalog_.legacyIndexes[entry.objectId] = entry;
    });
    for (const auto& [objectId, entry] : catalog_.legacyIndexes) {
      // Only clustered entries of objects with ids above 100 become legacy tables. A table with no
      // matching object keeps an empty name.
      if (objectId <= 100 || entry.indexId != 1) continue;
      LegacyTable table;
      table.objectId = objectId;
      for (const ObjectRow& object : catalog_.objects) {
        if (object.id == objectId) {
          table.name = object.name;
          break;
        }
      }
      catalog_.legacyTables.push_back(table);
    }
    counter_.reset();
    each(kRowsetColumns, SkippedRecords::TypesThreeAndFour, [&](const CPrimaryRecord& record, const CDataPage&) {
      LegacyColumnRow row = decodeLegacyColumn(record);
      for (LegacyTable& table : catalog_.legacyTables)
        if (table.objectId == row.objectId)
          table.columns.push_back({row.name, "", row.columnOrder, row.typeStatus});
      if (row.typeStatus & 1) row.work6[3] = 0;
      catalog_.legacyColumns.push_back(row);
    });
    counter_.reset();
  }

  LegacyColumnRow decodeLegacyColumn(const CPrimaryRecord& record) {
    LegacyColumnRow row;
    FixedPart fixed(record);
    row.name = columnName(record, counter_);
    fixed.read(0, row.objectId);
    fixed.read(4, row.systemType);
    fixed.read(5, row.typeStatus);
    fixed.read(6, row.userType);
    fixed.read(8, row.length);
    fixed.read(10, row.precision);
    fixed.read(11, row.scale);
    fixed.read(12, row.columnId);
    fixed.read(14, row.offset);
    fixed.read(16, row.bitPosition);
    fixed.read(17, row.reserved);
    fixed.read(18, row.columnStatus);
    fixed.read(20, row.value20);
    fixed.read(24, row.value24);
    fixed.read(28, row.number);
    fixed.read(30, row.columnOrder);
    fixed.read(32, row.value32);
    // Collation and value42 are read only when the record counts at least 21 columns and its fixed
    // part is long enough.
    if (record.columnCount >= 21) {
      if (fixed.atLeast(38)) fixed.read(34, row.collationId);
      if (fixed.atLeast(43)) fixed.read(42, row.value42);
    }
    return row;
  }

  void readScalarTypes() {
    if (appState().isSql2000) {
      readLegacyTypes();
      return;
    }
    each(kScalarTypes, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      FixedPart fixed(record);
      // Records with no fixed part are skipped. Shorter ones still add a row with initial values.
      if (!fixed.present()) return;
      ScalarTypeRow row;
      if (fixed.atLeast(34)) {
        fixed.read(0, row.typeId);
        fixed.read(4, row.schemaId);
        row.name = nameColumn(record).value_or("");
        fixed.read(8, row.systemType);
        fixed.read(9, row.length);
        fixed.read(11, row.precision);
        fixed.read(12, row.scale);
        fixed.read(13, row.collationId);
        fixed.read(17, row.status);
      }
      catalog_.types.push_back(row);
    });
  }

  // systypes of the SQL 2000 layout: fixed 0 u8 xtype | 1 u8 status | 2 i16 xusertype |
  // 4 i16 length | 6 u8 prec | 7 u8 scale | 8 tdefault | 12 domain | 16 i16 uid |
  // 18 i16 reserved | 20 collationid ; name
  void readLegacyTypes() {
    each(kLegacyTypes, SkippedRecords::TypesThreeAndFour, [&](const CPrimaryRecord& record, const CDataPage&) {
      FixedPart fixed(record);
      // Records under 24 fixed bytes are dropped. The 16-bit user type and owner are widened into
      // typeId and schemaId.
      if (!fixed.atLeast(24)) return;
      ScalarTypeRow row;
      uint8_t status = 0;
      int16_t userType = -1, ownerId = -1;
      fixed.read(0, row.systemType);
      fixed.read(1, status);
      fixed.read(2, userType);
      fixed.read(4, row.length);
      fixed.read(6, row.precision);
      fixed.read(7, row.scale);
      fixed.read(16, ownerId);
      fixed.read(20, row.collationId);
      row.typeId = userType;
      row.schemaId = ownerId;
      row.status = status;
      row.name = nameColumn(record).value_or("");
      catalog_.types.push_back(row);
    });
  }

  void readRowsetColumns() {
    each(kRowsetColumns, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      RowsetColumnRow row;
      FixedPart fixed(record);
      if (fixed.atLeast(48)) {
        fixed.read(0, row.rowsetId);
        fixed.read(8, row.rowsetColumnId);
        fixed.read(12, row.hobtColumnId);
        fixed.read(16, row.modificationCounter);
        fixed.read(24, row.typeInfo);
        fixed.read(28, row.columnId);
        fixed.read(32, row.keyOrdinal);
        fixed.read(34, row.maxInRowLength);
        fixed.read(36, row.status);
        fixed.read(40, row.offset);
        uint16_t leafNullBit = 0;
        // The null bit is read as an unsigned 16-bit value before being stored.
        fixed.read(44, leafNullBit);
        row.nullBit = leafNullBit;
        fixed.read(48, row.bitPosition);
      }
      catalog_.rowsetColumns.push_back(row);
    });
  }

  void readObjectReferences() {
    each(kObjectReferences, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      FixedPart fixed(record);
      // Every reference is kept whatever its class; deriveRelations picks the classes it pairs.
      if (!fixed.present()) return;
      ObjectRefRow row;
      fixed.read(0, row.refClass);
      fixed.read(1, row.dependentId);
      fixed.read(5, row.dependentSubId);
      fixed.read(9, row.independentId);
      fixed.read(13, row.independentSubId);
      fixed.read(17, row.status);
      catalog_.references.push_back(row);
    });
  }

  void readIndexes() {
    each(kIndexes, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      FixedPart fixed(record);
      if (!fixed.present()) return;
      IndexRow row;
      if (fixed.atLeast(27)) {
        fixed.read(0, row.objectId);
        fixed.read(4, row.indexId);
        row.name = nameColumn(record).value_or("");
        fixed.read(8, row.status);
        fixed.read(12, row.internalProperty);
        fixed.read(16, row.fillFactor);
        fixed.read(17, row.type);
        fixed.read(18, row.smallProperty);
        fixed.read(19, row.dataSpaceId);
        fixed.read(23, row.lobDataSpaceId);
        fixed.read(27, row.rowsetId);
      }
      catalog_.indexes.push_back(row);
    });
  }

  void readIndexColumns() {
    each(kIndexColumns, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      IndexColumnRow row;
      FixedPart fixed(record);
      if (fixed.atLeast(21)) {
        fixed.read(0, row.objectId);
        fixed.read(4, row.indexId);
        fixed.read(8, row.subId);
        fixed.read(12, row.status);
        fixed.read(16, row.internalProperty);
        fixed.read(20, row.firstSmallProperty);
        fixed.read(21, row.secondSmallProperty);
      }
      catalog_.indexColumns.push_back(row);
    });
  }

  void readHobtColumns() {
    each(kHobtColumns, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      HobtColumnRow row;
      FixedPart fixed(record);
      // No length check is made here; fields beyond the record's end keep their initial values.
      fixed.read(0, row.hobtId);
      fixed.read(8, row.hobtColumnId);
      fixed.read(27, row.leafOffset);
      fixed.read(33, row.nullBit);
      catalog_.hobtColumns.push_back(row);
    });
  }

  void readRowsetColumnMaps() {
    each(kRowsetColumnMaps, SkippedRecords::TypeFourOnly, [&](const CPrimaryRecord& record, const CDataPage&) {
      RowsetColumnMapRow row;
      FixedPart fixed(record);
      // As with the hobt columns, short records still add a row with only the fields they hold
      // filled.
      fixed.read(0, row.rowsetId);
      fixed.read(8, row.rowsetColumnId);
      fixed.read(12, row.hobtColumnId);
      catalog_.columnMaps.push_back(row);
    });
  }

  DatabaseFile& file_;
  Catalog& catalog_;
  RepairCounter counter_;
};

}  // namespace

namespace {

// Names come from the file's bytes: a damaged one may not be UTF-8, which everything
// that shows or writes it requires.
void mendCatalogTexts(Catalog& catalog) {
  // Runs once after the whole load, so every reader may store raw names and the mending happens in
  // one place.
  for (SchemaRow& row : catalog.schemas) makeValidUtf8(row.name);
  for (ObjectRow& row : catalog.objects) {
    makeValidUtf8(row.name);
    makeValidUtf8(row.type);
  }
  for (ColumnRow& row : catalog.columns) {
    makeValidUtf8(row.name);
    makeValidUtf8(row.identityText);
  }
  for (LegacyColumnRow& row : catalog.legacyColumns) makeValidUtf8(row.name);
  for (LegacyTable& table : catalog.legacyTables) {
    makeValidUtf8(table.name);
    for (LegacyTableColumn& column : table.columns) {
      makeValidUtf8(column.name);
      makeValidUtf8(column.second);
    }
  }
  for (ScalarTypeRow& row : catalog.types) makeValidUtf8(row.name);
  for (IndexRow& row : catalog.indexes) makeValidUtf8(row.name);
  for (FileRow& row : catalog.files) {
    makeValidUtf8(row.logicalName);
    makeValidUtf8(row.storedPhysicalName);
  }
}

}  // namespace

void loadCatalog(DatabaseFile& file, Catalog& catalog, const std::string& primaryPath) {
  // The catalog is pointed at the file before the load. The database name read during the load is
  // mended after it, along with the catalog texts.
  catalog.setFile(&file);
  CatalogLoader(file, catalog).load(primaryPath);
  mendCatalogTexts(catalog);
  makeValidUtf8(file.databaseName);
}

}  // namespace orodorev
