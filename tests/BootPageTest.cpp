/*
 * Tests how a boot page is read into version text, database name and collation, and where the boot
 * page is found among a file's pages. They also cover how secondary files are named, found and
 * read. Boot page parsing writes the shared application state, so the fixture fills its collation
 * table before each test and resets and clears it after. The file set tests build small files in a
 * temporary folder and open them through DatabaseFile with a headless frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "storage/BootPage.h"
#include "storage/ByteOrder.h"
#include "storage/FileSet.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

class BootPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetApplicationState();
    // Three collations by id, each with a name and code page; the lookups below depend on exactly
    // these ids.
    appState().collations = {{52, {"Sort52", 1250}},
                             {872468488, {"SQL_Latin1_General_CP1_CI_AS", 1252}},
                             {53256, {"Latin1_General_CI_AS", 1252}}};
  }
  void TearDown() override {
    resetApplicationState();
    appState().collations.clear();
  }

  // Builds the page for position 9, where the displacement test copies it. The version goes at
  // offset 100, the name as 128 UTF-16 units at 148 padded with `padding`, and the collation id at
  // 488.
  static std::vector<uint8_t> bootPage(uint16_t version, const std::u16string& name, int32_t collation,
                                       uint16_t padding = 0x2020) {
    auto page = test::makePage(99, 13, 9);
    writeU16(page.data() + 100, version);
    for (size_t i = 0; i < 128; ++i)
      writeU16(page.data() + 148 + 2 * i, i < name.size() ? static_cast<uint16_t>(name[i]) : padding);
    writeU32(page.data() + 488, static_cast<uint32_t>(collation));
    return page;
  }
};

// Releases and the pre-release numbers that lead to them (598 and 607 are 2005 betas
// of the corpus, 851 a 2016 preview).
TEST_F(BootPageTest, VersionTexts) {
  const std::pair<uint16_t, const char*> cases[] = {
      {407, "Unknown SQL Version"}, {408, " SQL Server 6.5"},  {515, " SQL Server 7.0"},
      {539, " SQL Server 2000"},    {598, " SQL Server 2005"}, {607, " SQL Server 2005"},
      {611, " SQL Server 2005"},    {612, " SQL Server 2005 SP2+ with VarDecimal enabled"},
      {613, " SQL Server 2008"},    {655, " SQL Server 2008"}, {660, " SQL Server 2008 R2"},
      {661, " SQL Server 2008 R2"}, {662, " SQL Server 2012"}, {684, " SQL Server 2012 CTP1"},
      {685, " SQL Server 2012"},    {706, " SQL Server 2012"}, {782, " SQL Server 2014"},
      {851, " SQL Server 2016"},    {852, " SQL Server 2016"}, {853, " SQL Server 2017"},
      {868, " SQL Server 2017"},    {869, " SQL Server 2017"}, {870, " SQL Server 2019"},
      {904, " SQL Server 2019"},    {905, " SQL Server 2022"}, {957, " SQL Server 2022"},
      {958, " SQL Server 2025"},    {998, " SQL Server 2025"}, {999, "Unknown SQL Version"},
      {0, "Unknown SQL Version"}};
  // Texts keep their leading space. 407, 999 and 0 fall outside every known range and give the
  // unknown text.
  for (auto [version, text] : cases) EXPECT_EQ(versionText(version), text) << version;
}

TEST_F(BootPageTest, NamesLoseOnlyTheirPadding) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"Sales", "Sales"},
      {u"Sales Archive", "Sales Archive"},
      {u" Sales", " Sales"},
      {u"C:\\YENI KLAS\u00d6R\\DB.MDF", "C:\\YENI KLAS\xC3\x96R\\DB.MDF"},
      {u"\u0411\u0430\u0437\u0430", "\u0411\u0430\u0437\u0430"},
      {u"", ""},
  };
  // Names come back as UTF-8. Only trailing padding is dropped, so a leading space stays.
  for (const auto& [name, expected] : cases) {
    auto page = bootPage(706, name, 53256);
    EXPECT_EQ(CBootPage(page.data()).databaseName, expected);
  }
  // Padding of 0x0020 is stripped just like the default 0x2020.
  auto blankPadded = bootPage(706, u"Sales", 53256, 0x0020);
  EXPECT_EQ(CBootPage(blankPadded.data()).databaseName, "Sales");
  // A name filling all 128 units has no padding and is kept whole.
  auto long128 = bootPage(706, std::u16string(128, u'x'), 53256);
  EXPECT_EQ(CBootPage(long128.data()).databaseName, std::string(128, 'x'));
}

TEST_F(BootPageTest, CollationIsLookedUpWholeThenByItsLowSixteenBits) {
  // 872468488 = 13312 × 65536 + 53256, so its low sixteen bits are also in the table. The name
  // expected is the whole id's, so the whole id is tried first.
  auto page = bootPage(782, u"db", 872468488);
  CBootPage boot(page.data());
  EXPECT_EQ(boot.version, 782);
  EXPECT_EQ(appState().databaseVersionText, " SQL Server 2014");
  EXPECT_EQ(boot.collationId, 872468488);
  EXPECT_TRUE(appState().collationFound);
  EXPECT_EQ(appState().currentCollationId, 872468488);
  EXPECT_EQ(appState().collationName, "SQL_Latin1_General_CP1_CI_AS");

  // 65536 + 52 is not in the table, but its low sixteen bits, 52, are, giving Sort52 and code page
  // 1250.
  auto retried = bootPage(782, u"db", 65536 + 52);
  CBootPage second(retried.data());
  EXPECT_EQ(appState().currentCollationId, 52);
  EXPECT_EQ(appState().currentCodePage, 1250);
  EXPECT_EQ(appState().collationName, "Sort52");
}

TEST_F(BootPageTest, UnknownCollationChangesNothingAndManualChoiceWins) {
  // 123456789 = 1883 × 65536 + 52501, and neither id is in the table, so the state keeps its reset
  // values.
  auto unknown = bootPage(782, u"db", 123456789);
  CBootPage first(unknown.data());
  EXPECT_FALSE(appState().collationFound);
  EXPECT_EQ(appState().currentCollationId, -1);
  EXPECT_EQ(appState().currentCodePage, 1252);

  // With automatic choice off, the same page takes the manual collation, and the parsed
  // collationId is 0.
  appState().autoCollation = false;
  appState().manualCollationId = 52;
  CBootPage manual(unknown.data());
  EXPECT_EQ(manual.collationId, 0);
  EXPECT_EQ(appState().collationName, "Sort52");
  EXPECT_EQ(appState().currentCodePage, 1250);
}

// Pages of object 7 carrying numbers one higher than their positions move the boot
// page one position down.
TEST_F(BootPageTest, BootPageFollowsDisplacedPageNumbers) {
  test::TempDir dir;
  // With displacement 1 the object 7 page at position 12 claims to be page 13. The boot page is
  // therefore written, and must be found, at position 8 instead of 9.
  for (int displacement : {0, 1}) {
    SCOPED_TRACE(displacement);
    auto bytes = test::makeDatabaseBytes(16);
    auto allocationUnits = test::makePage(7, 1, 12 + displacement);
    std::copy(allocationUnits.begin(), allocationUnits.end(), bytes.begin() + 12 * 8192);
    auto boot = bootPage(655, u"Displaced", 53256);
    std::copy(boot.begin(), boot.end(), bytes.begin() + (9 - displacement) * 8192);
    HeadlessFrame frame;
    DatabaseFile file(dir.write("boot" + std::to_string(displacement) + ".mdf", bytes), false, &frame);
    ASSERT_TRUE(file.opened());
    // readDatabaseName stores the name on the file and returns the parsed boot page.
    auto parsed = readDatabaseName(file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(file.databaseName, "Displaced");
    EXPECT_EQ(parsed->version, 655);
  }
}

TEST_F(BootPageTest, NoBootPageWithoutItsNeighbours) {
  test::TempDir dir;
  HeadlessFrame frame;
  // Nine pages fill positions 0 to 8 only. No name is found, and databaseName stays empty.
  DatabaseFile file(dir.write("small.mdf", test::makeDatabaseBytes(9)), false, &frame);
  ASSERT_TRUE(file.opened());
  EXPECT_FALSE(readDatabaseName(file));
  EXPECT_EQ(file.databaseName, "");
}

TEST(SecondaryFilePath, LooksInThePrimaryFolderUnderTheNdfName) {
  // The folder keeps its trailing separator, and a bare file name has no folder.
  EXPECT_EQ(folderOf("/data/x/main.mdf"), "/data/x/");
  // The doubled backslashes in the path come back single.
  EXPECT_EQ(folderOf("C:\\\\data\\\\main.mdf"), "C:\\data\\");
  EXPECT_EQ(folderOf("main.mdf"), "");
  // The last part of a Windows path is put in the given folder. The extension after the last dot
  // becomes lower-case .ndf, and a name without one gets none.
  EXPECT_EQ(secondaryFilePath("/X/", "D:\\old\\data2.ndx"), "/X/data2.ndf");
  EXPECT_EQ(secondaryFilePath("/X/", "D:\\old\\data2"), "/X/data2");
  EXPECT_EQ(secondaryFilePath("/X/", "archive.part.NDF"), "/X/archive.part.ndf");
}

class FileSetTest : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }

  // A secondary file whose pages carry the given file id; page 1 is a data page of 500.
  std::vector<uint8_t> secondaryBytes(int16_t fileId) {
    // Ten pages all carrying the given file id: page 0 of type 15, page 1 owned by 500, page 2 by
    // 34, the rest by 0.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 10; ++i) {
      int32_t owner = i == 1 ? 500 : (i == 2 ? 34 : 0);
      auto page = test::makePage(owner, i == 0 ? 15 : 1, i, fileId);
      bytes.insert(bytes.end(), page.begin(), page.end());
    }
    return bytes;
  }

  test::TempDir dir;
  HeadlessFrame frame;
};

TEST_F(FileSetTest, FileListRowsAreFoundBesideThePrimaryFile) {
  std::string primary = dir.write("main.mdf", test::makeDatabaseBytes(12));
  dir.write("Sales2.NDF", secondaryBytes(3));
  DatabaseFile file(primary, false, &frame);
  ASSERT_TRUE(file.opened());
  std::vector<FileRow> list(3);
  list[0].fileId = 1;
  list[0].physicalName = "C:\\db\\main.mdf";
  list[1].fileId = 2;
  list[1].physicalName = "C:\\db\\main_log.ldf";
  list[2].fileId = 3;
  list[2].physicalName = "C:\\db\\Sales2.ndf";
  // Rows other than the primary's are looked for in the primary's folder under their .ndf name.
  discoverSecondaryFiles(file, list, primary);

  EXPECT_EQ(list[0].physicalName, "C:\\db\\main.mdf");
  // The log row gets the rewritten path although no such file exists. It counts 0 pages and stays
  // out of secondaryFileMap.
  EXPECT_EQ(list[1].physicalName, dir.path() + "/main_log.ndf");
  EXPECT_EQ(list[1].pageCount, 0);
  // The row keeps the name on disk, Sales2.NDF, so the lower-case .ndf of the list matched an
  // upper-case extension.
  EXPECT_EQ(list[2].physicalName, dir.path() + "/Sales2.NDF");
  EXPECT_EQ(list[2].pageCount, 10);
  ASSERT_EQ(file.secondaryFileMap.count(3), 1u);
  EXPECT_EQ(file.secondaryFileMap.count(2), 0u);
  // The secondary file's data and system pages join the primary's page maps under file id 3.
  ASSERT_EQ(file.dataPageMap.at(500).size(), 1u);
  EXPECT_EQ(file.dataPageMap.at(500)[0].fileId, 3);
  EXPECT_EQ(file.systemPageMap.at(34).at(0).fileId, 3);
  auto page = file.readPage({3, 1});
  ASSERT_TRUE(page);
  EXPECT_EQ(readI32(page->data() + 24), 500);
}

// A table on a secondary file is read page by page: the file is opened on the first
// read and kept, so the pages still read once its name is gone from the folder, and
// reads on several threads at once get their own pages.
TEST_F(FileSetTest, SecondaryFileIsOpenedOnceForAllItsReads) {
  std::string primary = dir.write("main.mdf", test::makeDatabaseBytes(12));
  std::string secondary = dir.write("Sales2.ndf", secondaryBytes(3));
  DatabaseFile file(primary, false, &frame);
  ASSERT_TRUE(file.opened());
  std::vector<FileRow> list(1);
  list[0].fileId = 3;
  list[0].physicalName = "C:\\db\\Sales2.ndf";
  discoverSecondaryFiles(file, list, primary);
  // The first read opens the file, so removing its name afterwards must not stop later reads.
  ASSERT_TRUE(file.readPage({3, 1}));
  std::filesystem::remove(secondary);
  // Slots start at -1 so a failed read shows. Thread `half` fills slots half*9 to half*9+8.
  std::vector<int32_t> pageNumbers(2 * 9, -1);
  std::vector<std::thread> readers;
  for (size_t half : {0u, 1u})
    readers.emplace_back([&file, &pageNumbers, half] {
      for (int32_t page = 1; page < 10; ++page) {
        auto bytes = file.readPage({3, page});
        if (bytes) pageNumbers[half * 9 + static_cast<size_t>(page - 1)] = readI32(bytes->data() + 32);
      }
    });
  for (std::thread& reader : readers) reader.join();
  // Slot k holds page k % 9 + 1: slot 10 is the second thread's page 2.
  for (size_t k = 0; k < pageNumbers.size(); ++k) EXPECT_EQ(pageNumbers[k], static_cast<int32_t>(k % 9 + 1)) << k;
}

TEST_F(FileSetTest, WithoutAFileListTheFolderIsSearched) {
  std::string primary = dir.write("main.mdf", test::makeDatabaseBytes(12));
  dir.write("a.ndf", secondaryBytes(4));
  dir.write("b.ndf", secondaryBytes(1));  // pages of the primary file: not a secondary file
  // notes.txt holds pages of file id 5 but is not searched.
  dir.write("notes.txt", secondaryBytes(5));
  DatabaseFile file(primary, false, &frame);
  ASSERT_TRUE(file.opened());
  std::vector<FileRow> list;
  // An empty list is filled from the folder search.
  discoverSecondaryFiles(file, list, primary);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fileId, 4);
  EXPECT_EQ(list[0].physicalName, dir.path() + "/a.ndf");
  // Only a.ndf is taken as a secondary file.
  EXPECT_EQ(file.secondaryFileMap.size(), 1u);
  EXPECT_EQ(file.secondaryFileMap.count(4), 1u);
  // b.ndf is dropped, but the pages it added stay in the maps.
  EXPECT_EQ(file.dataPageMap.at(500).size(), 2u);
}

}  // namespace
}  // namespace orodorev
