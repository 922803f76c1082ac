// Tables whose stored columns are numbered apart from their columns: a clustered index
// stores its key columns first, and ALTER COLUMN moves a column to new storage. Each
// file is written page by page in the layout of one server version and read back.

#include <gtest/gtest.h>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"
#include "tools/PageFile.h"
#include "tools/RecordBuilder.h"
#include "tools/StorageColumnRows.h"
#include "tools/SystemRows.h"

namespace orodorev {
namespace {

using sample::Bytes;
using sample::ByteWriter;
using sample::DataRecordBuilder;
using sample::StorageColumn;
using sample::StoredType;
using sample::VarValue;

constexpr int32_t kCollation = 872468488;
constexpr int32_t kTableId = 565577053;
constexpr int64_t kRowsetId = 72057594039566336;
constexpr int32_t kUnitObject = 25;  // the object id the table's pages carry
constexpr uint16_t kUnitIndex = 256;
constexpr int16_t kRootFile = 1;

const StoredType kInt{56, 4, 10, 0, false};
const StoredType kSmallInt{52, 2, 5, 0, false};
const StoredType kBigInt{127, 8, 19, 0, false};

StoredType charType(int16_t length) { return {175, length, 0, 0, true}; }
StoredType varcharType(int16_t length) { return {167, length, 0, 0, true}; }

// One column of the fixture table: its catalog row and where it is stored.
struct FixtureColumn {
  std::string name;
  StoredType type;
  bool nullable;
  int32_t hobtColumnId;
  int16_t leafOffset;
  int16_t nullBit;
  int16_t keyOrdinal = 0;
};

StorageColumn storageOf(const FixtureColumn& column, int32_t columnId) {
  StorageColumn stored;
  stored.rowsetId = kRowsetId;
  stored.columnId = columnId;
  stored.hobtColumnId = column.hobtColumnId;
  stored.type = column.type;
  stored.typeInfo = column.type.systemType;
  stored.collationId = column.type.collated ? kCollation : 0;
  stored.nullable = column.nullable;
  stored.keyOrdinal = column.keyOrdinal;
  stored.leafOffset = column.leafOffset;
  stored.nullBit = column.nullBit;
  // Key columns are also placed in the records of the index's upper levels.
  if (column.keyOrdinal > 0) {
    stored.upperOffset = column.keyOrdinal;
    stored.upperNullBit = column.keyOrdinal;
  }
  return stored;
}

Bytes charBytes(const std::string& text, size_t width) {
  Bytes bytes(text.begin(), text.end());
  bytes.resize(width, ' ');
  return bytes;
}

VarValue text(const std::string& value) { return VarValue{Bytes(value.begin(), value.end()), false}; }

// A file of one version holding dbo.<table>: its data page, then the system tables
// that describe it, storage rows in the version's layout.
class StorageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }
  void TearDown() override { resetApplicationState(); }

  void write(uint16_t version, const std::string& table, const std::vector<FixtureColumn>& columns,
             const std::vector<Bytes>& records) {
    sample::PageFile file({"Fixture", version, kCollation});
    dataPage_ = file.addPage(sample::kDataPage, kUnitObject, kUnitIndex, records);
    std::vector<Bytes> objects = {sample::objectRecord({kTableId, table, sample::kDboSchema, 0, "U ", 0,
                                                        static_cast<int32_t>(columns.size())})};
    std::vector<Bytes> columnRows, storage, storageMap;
    for (size_t k = 0; k < columns.size(); ++k) {
      const FixtureColumn& column = columns[k];
      auto columnId = static_cast<int32_t>(k + 1);
      columnRows.push_back(sample::columnParRecord(
          {kTableId, 0, columnId, column.name, column.type, kCollation, column.nullable, std::nullopt}));
      StorageColumn stored = storageOf(column, columnId);
      if (version >= 655) {
        storage.push_back(sample::storageColumnRecord(stored));
      } else {
        storage.push_back(sample::hobtColumnRecord(stored));
        storageMap.push_back(sample::rowsetColumnMapRecord(stored));
      }
    }
    std::vector<Bytes> types;
    for (const auto& type : sample::systemScalarTypes()) types.push_back(sample::scalarTypeRecord(type, kCollation));
    int64_t unitId = (int64_t{kUnitIndex} << 48) | (int64_t{kUnitObject} << 16);
    sample::PageAddress data{dataPage_, kRootFile};
    file.addPage(sample::kDataPage, sample::kSysClsObjs, 0, {sample::classObjectRecord({50, 1, "dbo"})});
    file.addPage(sample::kDataPage, sample::kSysSchObjs, 0, objects);
    file.addPage(sample::kDataPage, sample::kSysColPars, 0, columnRows);
    file.addPage(sample::kDataPage, sample::kSysScalarTypes, 0, types);
    file.addPage(sample::kDataPage, sample::kSysRowsets, 0,
                 {sample::rowsetRecord({kRowsetId, kTableId, 1, static_cast<int64_t>(records.size()),
                                        static_cast<int16_t>(columns.size()), 0, 0})});
    file.addPage(sample::kDataPage, sample::kSysAllocUnits, 0,
                 {sample::allocUnitRecord({unitId, 1, kRowsetId, data, data, {}, 1, 1})});
    if (version >= 655) {
      file.addPage(sample::kDataPage, sample::kSysRsCols, 0, storage);
    } else {
      file.addPage(sample::kDataPage, kHobtColumnsTable, 0, storage);
      file.addPage(sample::kDataPage, kRowsetColumnMapTable, 0, storageMap);
    }
    path_ = dir_.write("fixture.mdf", file.bytes());
  }

  // The table's descriptors and the texts of its rows, read as a listing reads them.
  std::vector<std::vector<std::string>> readTable(const std::string& name) {
    DatabaseFile file(path_, false, &frame_);
    EXPECT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path_);
    descriptors_ = catalog.prepareObjectSchema(name, "U ", {});
    EXPECT_EQ(catalog.schema.dataPages, (std::vector<PageId>{{kRootFile, dataPage_}}));
    std::vector<ColumnDescriptor> columns = descriptors_;
    std::vector<std::vector<std::string>> rows;
    for (const Row& row : readDataPageRows(file, {kRootFile, dataPage_}, columns, usesRowsetReader(catalog))) {
      std::vector<std::string> texts;
      for (const RowValue& d : row)
        if (d.ordinal != kDroppedColumnOrdinal) texts.push_back(d.valueIsNull ? "<NULL>" : d.valueText);
      rows.push_back(texts);
    }
    return rows;
  }

  static constexpr int32_t kHobtColumnsTable = 13;
  static constexpr int32_t kRowsetColumnMapTable = 4;

  test::TempDir dir_;
  HeadlessFrame frame_;
  std::string path_;
  int32_t dataPage_ = 0;
  std::vector<ColumnDescriptor> descriptors_;
};

// The pubs employee table clustered on (lname, fname, minit) in a SQL Server 2005
// file: the stored record begins with the key.
TEST_F(StorageLayoutTest, ClusteredKeyStoredFirstIn2005Layout) {
  const std::vector<FixtureColumn> columns = {
      {"emp_id", charType(9), false, 4, 5, 4},       {"fname", varcharType(20), false, 2, -2, 2, 2},
      {"minit", charType(1), true, 3, 4, 3, 3},      {"lname", varcharType(30), false, 1, -1, 1, 1},
      {"job_id", kSmallInt, false, 5, 14, 5}};
  auto record = [](const std::string& id, const std::string& first, std::optional<std::string> initial,
                   const std::string& last, int16_t job) {
    Bytes fixed = charBytes(initial.value_or(""), 1);
    Bytes code = charBytes(id, 9);
    fixed.insert(fixed.end(), code.begin(), code.end());
    Bytes jobBytes = ByteWriter().i16(job).data();
    fixed.insert(fixed.end(), jobBytes.begin(), jobBytes.end());
    DataRecordBuilder built(fixed, 5);
    if (!initial) built.setNull(3);
    return built.addVar(text(last)).addVar(text(first)).build();
  };
  write(611, "employee", columns,
        {record("PMA42628M", "Paolo", "M", "Accorti", 13), record("PSA89086M", "Pedro", std::nullopt, "Afonso", 14)});

  auto rows = readTable("dbo.employee");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"PMA42628M", "Paolo", "M", "Accorti", "13"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"PSA89086M", "Pedro", "<NULL>", "Afonso", "14"}));
  ASSERT_EQ(descriptors_.size(), 5u);
  EXPECT_EQ(descriptors_[0].leafOffset, 5);
  EXPECT_EQ(descriptors_[0].ordinal, 4);
  EXPECT_EQ(descriptors_[3].leafOffset, -1);
  EXPECT_EQ(descriptors_[3].nullBit, 1);
}

// A SQL Server 2012 table clustered on its second column, two of whose columns were
// altered (new storage after the old, null bits kept) before a third was added. The
// older record was written before the column was added.
TEST_F(StorageLayoutTest, AlteredColumnsKeepTheirNullBits) {
  const std::vector<FixtureColumn> columns = {
      {"note", varcharType(10), true, 2, -1, 2}, {"id", kInt, false, 1, 4, 1, 1},
      {"amount", kBigInt, false, 5, 14, 3},      {"count", kInt, true, 6, 22, 4},
      {"added", kInt, true, 7, 26, 5}};
  auto fixedPart = [](int32_t id, int64_t amount, std::optional<int32_t> count, std::optional<int32_t> added) {
    ByteWriter fixed;
    fixed.i32(id).i32(static_cast<int32_t>(amount)).i16(0);  // the storage the ALTERs left behind
    fixed.i64(amount).i32(count.value_or(0));
    if (added) fixed.i32(*added);
    return fixed.data();
  };
  Bytes current = DataRecordBuilder(fixedPart(1, 5000000000, 7, 9), 5).addVar(text("x")).build();
  Bytes older = DataRecordBuilder(fixedPart(2, 3, std::nullopt, std::nullopt), 4).setNull(2).setNull(4).build();
  write(706, "Measures", columns, {current, older});

  auto rows = readTable("dbo.Measures");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"x", "1", "5000000000", "7", "9"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"<NULL>", "2", "3", "<NULL>", "<NULL>"}));
  // The key column's null bit field also places it in the upper levels' records.
  ASSERT_EQ(descriptors_.size(), 5u);
  EXPECT_EQ(descriptors_[1].nullBit, 1);
  EXPECT_EQ(descriptors_[1].leafOffset, 4);
  EXPECT_EQ(descriptors_[2].ordinal, 5);
}

}  // namespace
}  // namespace orodorev
