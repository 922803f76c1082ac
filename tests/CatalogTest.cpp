/*
 * Checks the catalog's lookups and schema assembly against rows built by hand. It covers the
 * mapping from stored type codes to value kinds, descriptors made from type text, and finding
 * objects and types. It also covers how prepareObjectSchema turns a table's columns, rowset
 * layout, index keys, constraints, module values and allocation units into column descriptors.
 * SchemaTest fills one Catalog with dbo.Orders and its related rows. Each test then calls
 * prepareObjectSchema and reads both the returned descriptors and catalog.schema, which that call
 * fills. The last test resolves names as a user types them.
 */
#include <gtest/gtest.h>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "catalog/ObjectNames.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

TEST(ValueKinds, SystemTypesAndTheCatalogsAdjustments) {
  // Pairs of stored system type and expected kind. Several types share a kind, such as 175 and
  // 200, or 34 and 35.
  const std::pair<int, int> kinds[] = {{127, 0}, {173, 1}, {104, 2}, {175, 3}, {200, 3}, {61, 4},
                                       {40, 5},  {41, 6},  {42, 7},  {43, 8},  {56, 9},  {239, 10},
                                       {231, 11}, {52, 13}, {48, 14}, {36, 15}, {165, 16}, {167, 17},
                                       {232, 18}, {99, 19}, {98, 20}, {60, 21}, {62, 22}, {108, 23},
                                       {106, 24}, {34, 26}, {35, 26}, {58, 27}, {59, 28}, {122, 29},
                                       {189, 30}, {240, 33}, {241, 34}};
  for (auto [type, kind] : kinds) EXPECT_EQ(kindForSystemType(static_cast<uint8_t>(type)), kind) << type;
  // storedKind refines the kind by its second argument: type 240 with 128, 129 or 130 gives the
  // hierarchyid, geometry and CLR kinds, while 232 with 0 gives nvarchar.
  EXPECT_EQ(storedKind(34, 34), kImage);
  EXPECT_EQ(storedKind(240, 128), kHierarchyId);
  EXPECT_EQ(storedKind(240, 129), kGeometry);
  EXPECT_EQ(storedKind(240, 130), kClrType);
  EXPECT_EQ(storedKind(232, 0), kNVarChar);
}

TEST(ValueKinds, DescriptorPropertiesFollowTheKind) {
  struct Case {
    const char* typeText;
    int32_t kind;
    int16_t declared;
    bool variable;
  };
  // varchar, uniqueidentifier and int get declaredLength 0. char, decimal and text keep their
  // number, and nvarchar and xml keep -1. varchar, nvarchar, uniqueidentifier, text and xml count
  // as variable.
  const Case cases[] = {{"char(10)", kChar, 10, false},          {"varchar(50)", kVarChar, 0, true},
                        {"nvarchar(-1)", kNVarChar, -1, true},    {"uniqueidentifier(16)", kUniqueIdentifier, 0, true},
                        {"decimal(9)", kDecimal, 9, false},       {"int(4)", kInt, 0, false},
                        {"text(16)", kText, 16, true},            {"xml(-1)", kXml, -1, true}};
  for (const Case& c : cases) {
    ColumnDescriptor d = makeDescriptor("c", c.typeText, c.kind);
    EXPECT_EQ(d.declaredLength, c.declared) << c.typeText;
    EXPECT_EQ(d.variable, c.variable) << c.typeText;
    EXPECT_EQ(d.kind, c.kind);
  }
  // A descriptor with no SQL type falls back to the nvarchar kind.
  EXPECT_EQ(makeDescriptor("c", "x(4)", kNoSqlType).kind, kNVarChar);
}

// A small catalog of one table, dbo.Orders (id 500), built by hand.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetApplicationState();
    // Two objects share the name dbo.Orders, one of type U and one of type S. The key, unique and
    // foreign-key objects all have parent 500.
    catalog.objects = {object(500, "dbo.Orders", "U ", 0), object(501, "dbo.PK_Orders", "PK", 500),
                       object(502, "dbo.UQ_Orders", "UQ", 500), object(503, "dbo.FK_Orders", "F ", 500),
                       object(504, "dbo.OrdersView", "V ", 0), object(505, "dbo.Orders", "S ", 0)};
    // Type 257 is an alias named orderno in schema 1 over system type 167.
    catalog.types = {type(56, 4, "int", 56), type(167, 4, "varchar", 167), type(257, 1, "orderno", 167),
                     type(231, 4, "nvarchar", 231)};
    // Object 500 has two rowsets of index 1; the schema is expected to take the later one, 2000,
    // so the layout row of rowset 1000 goes unused.
    catalog.rowsets = {rowset(1000, 500, 1), rowset(2000, 500, 1), rowset(3000, 500, 2)};
    // The note column's object id has bit 24 set yet still belongs to the table. The second row
    // with column id 1, duplicate, is expected to be dropped.
    catalog.columns = {column(500 | (1 << 24), 2, "note", 231, 231, 200), column(500, 1, "id", 56, 56, 4),
                       column(500, 3, "code", 167, 257, 10), column(500, 1, "duplicate", 56, 56, 4),
                       column(500, 4, "computed", 56, 56, 4)};
    // Offsets -1 and -2 mark variable-length columns. Column 4, computed, gets no layout row.
    catalog.rowsetColumns = {layout(2000, 1, 1, 4, 1), layout(2000, 2, 2, -1, 2), layout(2000, 3, 3, -2, 3),
                             layout(1000, 1, 9, 99, 9)};
    // Index 1 supplies the primary key over columns 1 and 3, and index 2 a unique key over column
    // 2.
    catalog.indexes = {index(500, 1, 1 | 32), index(500, 2, 1 | 64)};
    catalog.indexColumns = {indexColumn(500, 1, 1, 1), indexColumn(500, 1, 3, 2), indexColumn(500, 2, 2, 1)};
  }
  void TearDown() override { resetApplicationState(); }

  static ObjectRow object(int32_t id, const std::string& name, const std::string& type, int32_t parent) {
    ObjectRow row;
    row.id = id;
    row.name = name;
    row.type = type;
    row.parentId = parent;
    return row;
  }
  static ScalarTypeRow type(int32_t id, int32_t schemaId, const std::string& name, uint8_t systemType) {
    ScalarTypeRow row;
    row.typeId = id;
    row.schemaId = schemaId;
    row.name = name;
    row.systemType = systemType;
    return row;
  }
  static RowsetRow rowset(int64_t id, int32_t objectId, int32_t indexId) {
    RowsetRow row;
    row.rowsetId = id;
    row.objectId = objectId;
    row.indexId = indexId;
    return row;
  }
  static ColumnRow column(int32_t objectId, int32_t columnId, const std::string& name, uint8_t systemType,
                          int32_t userType, int16_t length) {
    ColumnRow row;
    row.objectId = objectId;
    row.number = 0;
    row.columnId = columnId;
    row.name = name;
    row.systemType = systemType;
    row.userType = userType;
    row.length = length;
    // Only column 1 gets status 1, and that column is expected to come out not nullable.
    row.status = columnId == 1 ? 1 : 0;
    return row;
  }
  static RowsetColumnRow layout(int64_t rowsetId, int32_t columnId, int32_t hobtColumnId, int32_t offset,
                                int32_t nullBit) {
    RowsetColumnRow row;
    row.rowsetId = rowsetId;
    row.rowsetColumnId = columnId;
    row.hobtColumnId = hobtColumnId;
    // Keeps the low 16 bits, so -2 is stored as 65534 and the schema reads it back as -2.
    row.offset = offset & 0xFFFF;
    row.nullBit = nullBit;
    return row;
  }
  static IndexRow index(int32_t objectId, int32_t indexId, int32_t status) {
    IndexRow row;
    row.objectId = objectId;
    row.indexId = indexId;
    row.status = status;
    return row;
  }
  static IndexColumnRow indexColumn(int32_t objectId, int32_t indexId, int32_t columnId, uint8_t ordinal) {
    IndexColumnRow row;
    row.objectId = objectId;
    row.indexId = indexId;
    // The column id goes into internalProperty and the key ordinal into firstSmallProperty.
    row.internalProperty = columnId;
    row.firstSmallProperty = ordinal;
    return row;
  }

  Catalog catalog;
};

TEST_F(SchemaTest, FindObjectMatchesTypeOrAnyNonTableType) {
  EXPECT_EQ(catalog.findObject("dbo.Orders", "U ").id, 500);
  EXPECT_EQ(catalog.findObject("dbo.Orders", "S ").id, 505);
  // A view is found under type U because any non-table type matches.
  EXPECT_EQ(catalog.findObject("dbo.OrdersView", "U ").id, 504);
  // Names match case-sensitively here, and a miss returns id -1.
  EXPECT_EQ(catalog.findObject("dbo.orders", "U ").id, -1);
  EXPECT_EQ(catalog.findObject("dbo.Missing", "U ").id, -1);
}

TEST_F(SchemaTest, TypeLookupPrefersTheDboAlias) {
  // The user type wins when it exists; user type 999 falls back to system type 56, and an unknown
  // system type gives an empty name.
  EXPECT_EQ(catalog.typeLookup(167, 257).name, "orderno");
  EXPECT_EQ(catalog.typeLookup(167, 167).name, "varchar");
  EXPECT_EQ(catalog.typeLookup(56, 999).name, "int");
  EXPECT_EQ(catalog.typeLookup(99, 99).name, "");
}

TEST_F(SchemaTest, TableDescriptorsInColumnOrderWithLayoutAndKeys) {
  // Descriptors come in column-id order: id, note, code, computed.
  auto descriptors = catalog.prepareObjectSchema("dbo.Orders", "U ", {});
  EXPECT_EQ(catalog.schema.rowset.rowsetId, 2000);  // the later of two index-1 rowsets
  ASSERT_EQ(descriptors.size(), 4u);
  EXPECT_EQ(descriptors[0].name, "id");
  EXPECT_EQ(descriptors[0].typeText, "int(4)");
  EXPECT_FALSE(descriptors[0].nullable);
  EXPECT_EQ(descriptors[0].leafOffset, 4);
  EXPECT_TRUE(descriptors[0].hasLayout);
  EXPECT_TRUE(descriptors[0].primaryKey);
  EXPECT_EQ(descriptors[1].name, "note");  // object id with bit 24 set
  EXPECT_EQ(descriptors[1].typeText, "nvarchar(200)");
  EXPECT_TRUE(descriptors[1].uniqueConstraint);
  EXPECT_EQ(descriptors[1].uniqueKeyOrdinal, 1);
  // An alias column's type text is the alias name with the column's length.
  EXPECT_EQ(descriptors[2].typeText, "orderno(10)");
  EXPECT_EQ(descriptors[2].leafOffset, -2);
  EXPECT_TRUE(descriptors[2].primaryKey);
  EXPECT_EQ(descriptors[3].name, "computed");
  EXPECT_FALSE(descriptors[3].hasLayout);
  const auto& keys = catalog.schema.primaryKeyColumns;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].columnName, "id");
  EXPECT_EQ(keys[0].keyOrdinal, 1);
  EXPECT_EQ(keys[1].columnName, "code");
  EXPECT_EQ(keys[1].keyOrdinal, 2);
  ASSERT_EQ(catalog.schema.constraints.size(), 3u);
  EXPECT_TRUE(catalog.schema.constraints[0].primaryKey);
  EXPECT_TRUE(catalog.schema.constraints[1].unique);
  EXPECT_TRUE(catalog.schema.constraints[2].foreignKey);
  EXPECT_EQ(catalog.schema.constraints[2].id, 503);
}

TEST_F(SchemaTest, ColumnsWithoutStorageGetTheirModuleText) {
  // "a+b" in UTF-16LE, and "x" as 8-bit text, for column 4 of object 500.
  std::vector<ModuleValue> values = {{"500", "4", "0x61002B006200"}, {"500", "4", ""}, {"501", "4", "0x7A"},
                                     {"500", "4", "0x78"}};
  // Values are matched by object and column id. The empty hex adds nothing and the row of object
  // 501 is ignored, so the two remaining pieces join in order.
  auto descriptors = catalog.prepareObjectSchema("dbo.Orders", "U ", values);
  ASSERT_EQ(descriptors.size(), 4u);
  EXPECT_EQ(descriptors[3].valueText, "a+bx");
  EXPECT_EQ(descriptors[0].valueText, "");
}

TEST_F(SchemaTest, HobtColumnsWithoutAColumnBecomeLayoutOnly) {
  // With no rowset column rows, layout comes from the hobt columns, mapped to table columns
  // through columnMaps.
  catalog.rowsetColumns.clear();
  HobtColumnRow uniquifier;
  uniquifier.hobtId = 2000;
  uniquifier.hobtColumnId = 0;
  uniquifier.leafOffset = -1;
  HobtColumnRow id;  // table column 1, stored as hobt column 7
  id.hobtId = 2000;
  id.hobtColumnId = 7;
  id.leafOffset = 4;
  id.nullBit = 1;
  catalog.hobtColumns = {uniquifier, id};
  // Table column 1 of rowset 2000 is stored as hobt column 7.
  catalog.columnMaps = {{2000, 1, 7}};
  // The module value for column 0 lands on the uniquifier's descriptor, and 0x41 decodes to A.
  auto descriptors = catalog.prepareObjectSchema("dbo.Orders", "U ", {{"500", "0", "0x41"}});
  ASSERT_EQ(descriptors.size(), 5u);
  EXPECT_EQ(descriptors[0].ordinal, 7);
  EXPECT_EQ(descriptors[0].leafOffset, 4);
  EXPECT_TRUE(descriptors[0].hasLayout);
  // The unmapped hobt column 0 becomes a fifth descriptor with the dropped-column ordinal.
  EXPECT_EQ(descriptors[4].columnId, 0);
  EXPECT_EQ(descriptors[4].ordinal, kDroppedColumnOrdinal);
  EXPECT_EQ(descriptors[4].valueText, "A");
}

TEST_F(SchemaTest, ModulesGiveIdTypeAndName) {
  // A view yields three descriptors holding its id, type and name, and no rowset.
  auto descriptors = catalog.prepareObjectSchema("dbo.OrdersView", "V ", {});
  ASSERT_EQ(descriptors.size(), 3u);
  EXPECT_EQ(descriptors[0].valueText, "504");
  EXPECT_EQ(descriptors[1].valueText, "V ");
  EXPECT_EQ(descriptors[2].valueText, "dbo.OrdersView");
  EXPECT_FALSE(catalog.schema.hasRowset);
  EXPECT_TRUE(catalog.prepareObjectSchema("dbo.Nothing", "U ", {}).empty());
}

TEST_F(SchemaTest, DataPagesComeFromTheInRowAllocationUnit) {
  test::TempDir dir;
  auto bytes = test::makeDatabaseBytes(16);
  for (int position : {12, 14}) {
    // Pages 12 and 14 carry object id 77 in their headers.
    auto page = test::makePage(77, 1, position);
    std::copy(page.begin(), page.end(), bytes.begin() + position * 8192);
  }
  HeadlessFrame frame;
  DatabaseFile file(dir.write("pages.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  catalog.setFile(&file);
  AllocUnitRow unit;
  // The unit's id is 77 shifted left by 16 bits, matching the pages' object id. Its owner, 2000,
  // is the rowset the schema picks.
  unit.allocationUnitId = int64_t{77} << 16;
  unit.ownerId = 2000;
  unit.type = 1;
  catalog.allocUnits = {unit};
  catalog.prepareObjectSchema("dbo.Orders", "U ", {});
  EXPECT_EQ(catalog.schema.dataPages, (std::vector<PageId>{{1, 12}, {1, 14}}));
  EXPECT_EQ(catalog.schema.inRowAllocUnit.allocationUnitId, int64_t{77} << 16);
}

// Names as a user types them: other case, no schema, brackets, an owner a SQL 2000
// catalog does not list, and letters beyond ASCII.
TEST(ObjectNames, TypedNamesFindTheObjectMeant) {
  Catalog catalog;
  auto add = [&](int32_t id, const std::string& name, const std::string& type) {
    ObjectRow row;
    row.id = id;
    row.name = name;
    row.type = type;
    catalog.objects.push_back(row);
  };
  add(1, "sales.Orders", "U ");
  add(2, "dbo.Orders", "U ");
  add(3, "sales.Invoices", "U ");
  add(4, "dbo.Order Details", "U ");
  add(5, "Kategoria", "U ");
  add(6, "dbo.\xC3\x9Cyeler", "U ");  // Üyeler
  add(7, "dbo.OrdersView", "V ");
  add(8, "sys.sysobjects", "S ");
  // Each case gives a typed name, a requested type and the expected id, where -1 means no match.
  // sysobjects resolves only under S, and orders under V finds nothing.
  const std::tuple<const char*, const char*, int32_t> cases[] = {
      {"dbo.Orders", "U ", 2},       {"sales.Orders", "U ", 1},  {"DBO.orders", "U ", 2},
      {"orders", "U ", 2},           {"invoices", "U ", 3},      {"Sales.INVOICES", "U ", 3},
      {"[dbo].[order details]", "U ", 4}, {"[Order Details]", "U ", 4}, {"dbo.Kategoria", "U ", 5},
      {"kategoria", "U ", 5},        {"\xC3\xBCyeler", "U ", 6}, {"ordersview", "U ", 7},
      {"sysobjects", "U ", -1},      {"sysobjects", "S ", 8},    {"orders", "V ", -1},
      {"Customers", "U ", -1}};
  for (auto [typed, type, id] : cases) {
    NameMatch match = resolveObjectName(catalog, typed, type);
    EXPECT_EQ(match.object ? match.object->id : -1, id) << typed;
  }
  // A near miss returns no object but a list of candidates, sales.Orders first.
  NameMatch unknown = resolveObjectName(catalog, "ordrs", "U ");
  ASSERT_FALSE(unknown.object);
  ASSERT_FALSE(unknown.candidates.empty());
  EXPECT_EQ(unknown.candidates.front(), "sales.Orders");
  // The message names the typed name and lists the candidates in order after "closest:".
  EXPECT_EQ(describeUnmatchedName(unknown, "ordrs", "table").rfind("no table named ordrs; closest: sales.Orders, dbo.Orders", 0), 0u);
  add(9, "hr.Invoices", "U ");
  // Once two schemas hold an Invoices table, the schema-less name is ambiguous and both are listed
  // in catalog order.
  NameMatch twice = resolveObjectName(catalog, "invoices", "U ");
  EXPECT_TRUE(twice.ambiguous);
  EXPECT_EQ(twice.candidates, (std::vector<std::string>{"sales.Invoices", "hr.Invoices"}));
}

}  // namespace
}  // namespace orodorev
