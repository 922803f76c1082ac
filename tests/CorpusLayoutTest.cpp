// What the catalog of every real file says about its tables, checked against the files'
// own pages: where each column is stored, which objects exist, and what SQL 2000
// catalogs store about their columns.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "app/ApplicationState.h"
#include "catalog/Catalog.h"
#include "rows/ValueRendering.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

constexpr int32_t kObjectsTable = 34;
constexpr int32_t kLegacyObjectsTable = 1;
constexpr int32_t kLegacyColumnsTable = 3;
constexpr int kRecordsChecked = 50;

bool isLegacyFile(const std::string& path) { return path.find("/v539_") != std::string::npos; }

// Kinds whose values always have the same width and so live in the fixed part.
bool isFixedWidthKind(int32_t kind) {
  switch (kind) {
    case kBigInt: case kBinary: case kBit: case kChar: case kDateTime: case kDate: case kTime:
    case kDateTime2: case kDateTimeOffset: case kInt: case kNChar: case kSmallInt: case kTinyInt:
    case kUniqueIdentifier: case kMoney: case kFloat: case kNumeric: case kDecimal:
    case kSmallDateTime: case kReal: case kSmallMoney: case kTimestamp:
      return true;
    default:
      return false;
  }
}

class CorpusLayout : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }
  void TearDown() override { resetApplicationState(); }

  // Records of a system or user table's data pages, as the page headers name them.
  static std::vector<CPrimaryRecord> recordsOf(const DatabaseFile& file, const std::vector<PageId>& pages,
                                               size_t most) {
    std::vector<CPrimaryRecord> records;
    for (const PageId& id : pages) {
      auto page = file.loadDataPage(id);
      if (!page || page->header().pageType != kDataPageType) continue;
      for (size_t k = 0; k < page->records().size() && records.size() < most; ++k) {
        const CPrimaryRecord* record = page->record(k);
        if (record && !record->error && record->recordType == 0 && record->fixedData) records.push_back(*record);
      }
    }
    return records;
  }

  // A real file opened and its catalog loaded.
  struct Loaded {
    std::unique_ptr<DatabaseFile> file;
    std::unique_ptr<Catalog> catalog;
  };
  static Loaded load(const std::string& path) {
    resetApplicationState();
    Loaded loaded{std::make_unique<DatabaseFile>(path, false, nullptr), nullptr};
    EXPECT_TRUE(loaded.file->opened());
    loaded.catalog = std::make_unique<Catalog>(loaded.file.get());
    loadCatalog(*loaded.file, *loaded.catalog, path);
    return loaded;
  }

  static std::vector<PageId> systemDataPages(const DatabaseFile& file, int32_t objectId) {
    std::vector<PageId> pages;
    auto it = file.systemPageMap.find(objectId);
    if (it == file.systemPageMap.end()) return pages;
    for (const MappedPage& page : it->second)
      if (page.pageType == kDataPageType && page.indexId < 256) pages.push_back({page.fileId, page.pageNumber});
    return pages;
  }
};

// Every fixed-width column lies in the fixed part of the records that hold it, every
// other one among the variable-length columns, and no two share a place or a null bit.
TEST_F(CorpusLayout, StorageMappingFitsTheRecords) {
  int tablesChecked = 0;
  for (const std::string& path : test::corpusDataFiles()) {
    auto [file, catalog] = load(path);
    for (const ObjectRow& object : catalog->objects) {
      if (object.type != "U ") continue;
      SCOPED_TRACE(path + " " + object.name);
      auto descriptors = catalog->prepareObjectSchema(object.name, "U ", {});
      auto records = recordsOf(*file, catalog->schema.dataPages, kRecordsChecked);
      std::map<int16_t, const ColumnDescriptor*> places;
      std::map<int32_t, std::string> nullBits;
      for (const ColumnDescriptor& d : descriptors) {
        if (d.ordinal == kDroppedColumnOrdinal || !d.hasLayout || d.sparse) continue;
        SCOPED_TRACE(d.name);
        if (isFixedWidthKind(d.kind)) {
          EXPECT_GE(d.leafOffset, 4);
          int32_t end = d.leafOffset + (d.kind == kBit ? 1 : declaredByteCount(d.typeText));
          for (const CPrimaryRecord& record : records) {
            if (record.isCompressed || d.nullBit > record.columnCount) continue;
            EXPECT_LE(end - 4, record.fixedLength);
          }
        } else {
          EXPECT_LT(d.leafOffset, 0);
        }
        auto [place, fresh] = places.emplace(d.leafOffset, &d);
        if (!fresh) {
          EXPECT_TRUE(d.kind == kBit && place->second->kind == kBit) << "shares " << place->second->name;
        }
        if (d.nullBit > 0) {
          auto [bit, freshBit] = nullBits.emplace(d.nullBit, d.name);
          EXPECT_TRUE(freshBit) << "null bit " << d.nullBit << " of " << bit->second;
        }
      }
      // Fixed columns do not overlap: each ends before the next begins.
      for (auto it = places.begin(); it != places.end() && std::next(it) != places.end(); ++it) {
        const ColumnDescriptor& d = *it->second;
        if (d.leafOffset < 4 || d.kind == kBit) continue;
        EXPECT_LE(d.leafOffset + declaredByteCount(d.typeText), std::next(it)->first) << d.name;
      }
      ++tablesChecked;
    }
  }
  EXPECT_EQ(tablesChecked, 170);
}

// The catalog lists an object only for a row of the object table's data pages, with
// a type code SQL Server gives objects.
TEST_F(CorpusLayout, ObjectsAreRowsOfTheObjectTable) {
  const std::set<std::string> typeCodes = {"AF", "C ", "D ", "EC", "ET", "F ", "FN", "FS", "FT", "IF", "IT", "L ",
                                           "P ", "PC", "PG", "PK", "R ", "RF", "S ", "SN", "SO", "SQ", "TA", "TF",
                                           "TR", "TT", "U ", "UQ", "V ", "X "};
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    auto [file, catalog] = load(path);
    std::set<int32_t> stored;
    int32_t table = isLegacyFile(path) ? kLegacyObjectsTable : kObjectsTable;
    for (const CPrimaryRecord& record : recordsOf(*file, systemDataPages(*file, table), SIZE_MAX))
      if (record.fixedData->size() >= 4) stored.insert(static_cast<int32_t>(readU32(record.fixedData->data())));
    ASSERT_FALSE(catalog->objects.empty());
    for (const ObjectRow& object : catalog->objects) {
      EXPECT_TRUE(stored.count(object.id)) << object.name;
      EXPECT_TRUE(typeCodes.count(object.type)) << object.name;
      EXPECT_EQ(object.name.find("Repair"), std::string::npos) << object.name;
    }
  }
}

// SQL 2000 columns show their type's name and the NOT NULL bit syscolumns stores.
TEST_F(CorpusLayout, Sql2000ColumnsShowTypeNamesAndStoredNullability) {
  for (const char* name : {"v539_sbt_dane2.mdf", "v539_sbt_vdane2.mdf"}) {
    std::string path = test::corpusDir() + "/" + std::string(name);
    SCOPED_TRACE(path);
    auto [file, catalog] = load(path);
    ASSERT_TRUE(appState().isSql2000);
    // syscolumns: fixed 0 id | 5 typestat, bit 0 NOT NULL | 12 colid
    std::map<std::pair<int32_t, int16_t>, bool> storedNullable;
    for (const CPrimaryRecord& record : recordsOf(*file, systemDataPages(*file, kLegacyColumnsTable), SIZE_MAX)) {
      const RecordBytes& fixed = *record.fixedData;
      if (fixed.size() < 14) continue;
      auto key = std::make_pair(static_cast<int32_t>(readU32(fixed.data())), static_cast<int16_t>(readU16(fixed.data() + 12)));
      storedNullable[key] = !(fixed[5] & 1);
    }
    int columns = 0;
    for (const ObjectRow& object : catalog->objects) {
      if (object.type != "U ") continue;
      for (const ColumnDescriptor& d : catalog->prepareObjectSchema(object.name, "U ", {})) {
        SCOPED_TRACE(object.name + "." + d.name);
        EXPECT_NE(d.typeText.front(), '(') << d.typeText;
        auto stored = storedNullable.find({object.id, static_cast<int16_t>(d.columnId)});
        ASSERT_NE(stored, storedNullable.end());
        EXPECT_EQ(d.nullable, stored->second);
        ++columns;
      }
    }
    EXPECT_GT(columns, 40);
  }
}

}  // namespace
}  // namespace orodorev
