/*
 * Builds small database images by hand and checks what loadCatalog reads from them: names invented
 * where they are missing or empty, identity text taken from column records, the layout flag the
 * load sets, and that only data pages feed system rows. Each test writes records into chosen
 * pages, opens the bytes as a DatabaseFile and loads a Catalog. The last test runs the same load
 * over every corpus file. State is reset before and after each test because the load stores its
 * layout decision in the shared application state.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"
#include "tools/AllocationPages.h"
#include "tools/PageFile.h"
#include "tools/SystemRows.h"

namespace orodorev {
namespace {

// Widens each ASCII character to two bytes, low byte first and high byte zero, so "ab" becomes 61
// 00 62 00.
std::vector<uint8_t> utf16(const std::string& ascii) {
  std::vector<uint8_t> bytes;
  for (char c : ascii) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// A database file whose pages 10 and 11 hold the given records of system objects.
class CatalogLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }
  void TearDown() override { resetApplicationState(); }

  // Packs the records back to back from byte 96 and lists each start in the slot array, so records
  // of 30 and 40 bytes land at 96 and 126. The page then overwrites the 8192-byte span at
  // position*8192.
  void putPage(std::vector<uint8_t>& bytes, int position, int32_t objectId,
               const std::vector<std::vector<uint8_t>>& records) {
    auto page = test::makePage(objectId, 1, position);
    std::vector<uint16_t> slots;
    size_t offset = 96;
    for (const auto& record : records) {
      test::putBytes(page, offset, record);
      slots.push_back(static_cast<uint16_t>(offset));
      offset += record.size();
    }
    test::setSlots(page, slots);
    std::copy(page.begin(), page.end(), bytes.begin() + position * 8192);
  }

  // Puts the id in the first four bytes and the type "U " at bytes 13 and 14. With no name, the
  // record has no name column at all, which the load treats differently from a name holding empty
  // text.
  static std::vector<uint8_t> objectRecord(int32_t id, std::optional<std::string> name) {
    std::vector<uint8_t> fixed(24, 0);
    writeU32(fixed.data(), static_cast<uint32_t>(id));
    fixed[13] = 'U';
    fixed[14] = ' ';
    if (!name) return test::plainRecord(0x10, fixed, 8);
    return test::plainRecord(0x30, fixed, 9, {utf16(*name)});
  }

  // Ties each column to object 600, with the column id at byte 6 and the status at byte 23. The
  // name and the identity bytes follow as two variable columns.
  static std::vector<uint8_t> columnRecord(int32_t columnId, const std::string& name, int32_t status,
                                           const std::vector<uint8_t>& identity) {
    std::vector<uint8_t> fixed(41, 0);
    writeU32(fixed.data(), 600);
    writeU32(fixed.data() + 6, static_cast<uint32_t>(columnId));
    fixed[10] = 56;
    writeU32(fixed.data() + 23, static_cast<uint32_t>(status));
    return test::plainRecord(0x30, fixed, 12, {utf16(name), identity});
  }

  test::TempDir dir;
  HeadlessFrame frame;
};

TEST_F(CatalogLoadTest, MissingNamesAreInventedAndIdentitiesRead) {
  auto bytes = test::makeDatabaseBytes(16);
  // Object 600 has no name column, 601 has a name of one NUL, and 602 has a real name. The row
  // with id 0 is expected to be dropped, leaving three objects.
  putPage(bytes, 10, 34, {objectRecord(600, std::nullopt), objectRecord(601, std::string(1, '\0')), objectRecord(602, "T"),
                          objectRecord(0, "ignored")});
  // Twelve bytes with 100 at offset 4 are expected to read as identity(100,1), while the four
  // bytes 1 0 0 0 read as identity(1,1).
  std::vector<uint8_t> seedWords(12, 0);
  writeU32(seedWords.data() + 4, 100);
  putPage(bytes, 11, 41, {columnRecord(1, "a", 5, {1, 0, 0, 0}), columnRecord(2, "b", 5, seedWords),
                          columnRecord(3, "", 0, {}), columnRecord(4, "c", 4, seedWords)});
  appState().isSql2000 = true;  // the load decides for itself
  DatabaseFile file(dir.write("names.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  Catalog catalog(&file);
  loadCatalog(file, catalog, file.path());

  EXPECT_FALSE(appState().isSql2000);
  ASSERT_EQ(catalog.objects.size(), 3u);
  // No name column, then a name column holding empty text.
  EXPECT_EQ(catalog.objects[0].name, "Repairname0");
  EXPECT_EQ(catalog.objects[1].name, "RepairColumn1");
  EXPECT_EQ(catalog.objects[2].name, "T");
  EXPECT_EQ(catalog.objects[2].type, "U ");
  ASSERT_EQ(catalog.columns.size(), 4u);
  EXPECT_EQ(catalog.columns[0].identityText, "identity(1,1)");
  EXPECT_EQ(catalog.columns[1].identityText, "identity(100,1)");
  EXPECT_EQ(catalog.columns[2].name, "RepairColumn0");
  // Status 4 gives no identity text even though seed bytes are present, unlike status 5.
  EXPECT_EQ(catalog.columns[3].identityText, "");
}

TEST_F(CatalogLoadTest, NoObjectPagesMeansTheOlderLayout) {
  auto bytes = test::makeDatabaseBytes(16);
  // Older row: id at byte 0, type at bytes 4 and 5, and parent id at byte 24 of a 28-byte fixed
  // part.
  std::vector<uint8_t> fixed(28, 0);
  writeU32(fixed.data(), 700);
  fixed[4] = 'U';
  fixed[5] = ' ';
  writeU32(fixed.data() + 24, 42);
  putPage(bytes, 10, 1, {test::plainRecord(0x30, fixed, 9, {utf16("Legacy")})});
  DatabaseFile file(dir.write("legacy.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  Catalog catalog(&file);
  loadCatalog(file, catalog, file.path());
  // With no page of the newer object table, the load settles on the older layout.
  EXPECT_TRUE(appState().isSql2000);
  ASSERT_EQ(catalog.objects.size(), 1u);
  EXPECT_EQ(catalog.objects[0].name, "Legacy");
  EXPECT_EQ(catalog.objects[0].type, "U ");
  EXPECT_EQ(catalog.objects[0].parentId, 42);
}

// The allocation map of sysschobjs carries its object id too; its bitmap, read as a
// record, would make up objects.
TEST_F(CatalogLoadTest, OnlyDataPagesHoldSystemTableRows) {
  sample::PageFile fixture({"Fixture", 706, 0});
  fixture.addPage(sample::kDataPage, sample::kSysSchObjs, 0,
                  {sample::objectRecord({600, "Orders", sample::kDboSchema, 0, "U ", 0, 1})});
  // Extents 24 and 29 allocated: the bitmap starts 00 00 00 21, an object id of 553648128.
  std::vector<bool> extents(32, false);
  extents[24] = extents[29] = true;
  sample::Bytes map = sample::allocationMapPage(sample::kIamPage, fixture.nextPageNumber(), extents, false);
  // Stamps the system table's object id into the map's header, so only the page type sets it apart
  // from a data page.
  writeU32(map.data() + 24, static_cast<uint32_t>(sample::kSysSchObjs));
  fixture.addBuiltPage(map);
  DatabaseFile file(dir.write("iam.mdf", fixture.bytes()), false, &frame);
  ASSERT_TRUE(file.opened());
  Catalog catalog(&file);
  loadCatalog(file, catalog, file.path());
  ASSERT_EQ(catalog.objects.size(), 1u);
  EXPECT_EQ(catalog.objects[0].name, "Orders");
}

TEST(CorpusCatalog, EveryFileHasObjectsInItsLayout) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    // Each load leaves its layout decision in shared state, so every file starts from a reset.
    resetApplicationState();
    DatabaseFile file(path, false, nullptr);
    ASSERT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    // Only files whose path contains /v539_ are expected to load in the older layout.
    bool written2000 = path.find("/v539_") != std::string::npos;
    EXPECT_EQ(appState().isSql2000, written2000);
    EXPECT_GT(catalog.objects.size(), 10u);
    size_t userTables = 0;
    for (const ObjectRow& object : catalog.objects) {
      if (object.type != "U ") continue;
      ++userTables;
      catalog.prepareObjectSchema(object.name, "U ", {});
      EXPECT_FALSE(catalog.schema.descriptors.empty()) << object.name;
    }
    EXPECT_GT(userTables, 0u);
    // Pages of user tables that share a system table's object id are no system rows:
    // every rowset read names an object of the catalog.
    std::set<int32_t> ids;
    for (const ObjectRow& object : catalog.objects) ids.insert(object.id);
    for (const RowsetRow& rowset : catalog.rowsets) {
      // Rowsets with id 0 are skipped.
      if (rowset.rowsetId != 0) {
        EXPECT_TRUE(ids.count(rowset.objectId)) << "rowset of object " << rowset.objectId;
      }
    }
  }
  resetApplicationState();
}

}  // namespace
}  // namespace orodorev
