// What a person sees of damage: rows of a failing page listed and saved marked damaged
// with the page's fault, values their type cannot hold shown as unreadable, a scan that
// names the failing pages and marks their objects, and damage simulated the ways disks
// damage pages on copies of real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "app/HeadlessTree.h"
#include "app/Text.h"
#include "browser/RecordBrowser.h"
#include "catalog/Catalog.h"
#include "export/CsvExport.h"
#include "export/Exporter.h"
#include "run/RunLog.h"
#include "run/ScanWorker.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "tests/CorpusFixture.h"
#include "tests/TestFiles.h"
#include "tools/DamageSimulator.h"

namespace orodorev {
namespace {

std::string corpusFile(const char* name) { return test::corpusDir() + "/" + name; }

struct Opened {
  explicit Opened(const std::string& path) : file(path, false, &frame), catalog(&file) {
    if (file.opened()) loadCatalog(file, catalog, path);
  }
  HeadlessFrame frame;
  DatabaseFile file;
  Catalog catalog;
};

std::string copyOf(const test::TempDir& folder, const char* name) {
  std::string path = folder.path() + "/" + name;
  std::filesystem::copy_file(corpusFile(name), path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return path;
}

// Changes bytes of a page of a copy as damage does: its checksum stays as it was.
void damage(const std::string& path, PageId page, size_t offset, std::vector<uint8_t> bytes) {
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(int64_t{page.pageNumber} * kPageSize + static_cast<int64_t>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page of a file as its readers see it: torn bits restored.
std::vector<uint8_t> restoredPage(const std::string& path, PageId page) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(kPageSize);
  in.seekg(int64_t{page.pageNumber} * kPageSize);
  in.read(reinterpret_cast<char*>(bytes.data()), kPageSize);
  if (readU16(bytes.data() + 4) & kTornBitsValid) restoreTornBits(bytes.data(), readU32(bytes.data() + 60));
  return bytes;
}

struct Listed {
  std::vector<std::vector<std::string>> items;
  std::vector<std::string> origins;
  std::vector<std::string> notes;
  std::string shortfall;
  std::vector<PageId> pages;
};

Listed listAll(Opened& db, const std::string& table) {
  HeadlessRecordsView view;
  RecordBrowser browser(db.file, db.catalog, db.frame, view);
  browser.setLargeValuesInFull(true);
  browser.listTable(table, "U ", false);
  Listed listed;
  auto take = [&] {
    listed.items.insert(listed.items.end(), view.items.begin(), view.items.end());
    listed.origins.insert(listed.origins.end(), view.origins.begin(), view.origins.end());
    listed.notes.insert(listed.notes.end(), view.notes.begin(), view.notes.end());
  };
  take();
  for (int guard = 0; view.nextEnabled && guard < 1000; ++guard) {
    browser.nextPage();
    take();
  }
  listed.shortfall = browser.shortfallNote();
  listed.pages = browser.pageList();
  return listed;
}

class DamagedRows : public test::CorpusFixture {
 protected:
  test::TempDir folder_;
};

// One page of a table of many pages, changed behind its checksum: the rows of that page
// are listed marked damaged with the page and its fault named, the other pages' rows
// exactly as before, and the listing says how many rows came from the failing page.
TEST_F(DamagedRows, RowsOfAFailingPageAreMarkedAndTheOthersStayAsTheyWere) {
  const char* name = "v706_mvcmusicstore.mdf";
  const std::string table = "dbo.Albums";
  Opened original(corpusFile(name));
  Listed before = listAll(original, table);
  ASSERT_GT(before.pages.size(), 2u);
  PageId broken = before.pages[1];

  std::string path = copyOf(folder_, name);
  // Bytes of the header's reserved part: the checksum covers them, nothing reads them.
  damage(path, broken, 70, {0xDE, 0xAD});
  resetApplicationState();
  Opened copy(path);
  Listed after = listAll(copy, table);
  ASSERT_EQ(after.items.size(), before.items.size());
  size_t marked = 0;
  for (size_t k = 0; k < after.items.size(); ++k) {
    if (after.origins[k] == "damaged") {
      ++marked;
      EXPECT_EQ(after.notes[k], "page " + broken.text() + " failed its checks: checksum mismatch");
    } else {
      EXPECT_EQ(after.origins[k], "");
      EXPECT_EQ(after.items[k], before.items[k]);
    }
  }
  EXPECT_GT(marked, 0u);
  EXPECT_LT(marked, after.items.size());
  EXPECT_NE(after.shortfall.find("1 of its " + std::to_string(after.pages.size()) + " pages failed their checks, " +
                                 std::to_string(marked) + " rows on them listed marked damaged"),
            std::string::npos)
      << after.shortfall;
}

// A record of a page without a checksum whose column count no longer fits its table is
// not read as a row; its page's other rows are listed marked, and the listing counts it.
TEST_F(DamagedRows, ARecordOfNoFormOfItsTableIsNotReadAndIsCounted) {
  const char* name = "v661_northwind.mdf";
  const std::string table = "dbo.Shippers";
  Opened original(corpusFile(name));
  Listed before = listAll(original, table);
  ASSERT_EQ(before.pages.size(), 1u);
  std::string path = copyOf(folder_, name);
  {
    // The first record's column count, one more, the page's torn bits untouched.
    std::vector<uint8_t> page = restoredPage(path, before.pages[0]);
    uint16_t record = readU16(page.data() + 8190);
    uint16_t countAt = record + readU16(page.data() + record + 2);
    damage(path, before.pages[0], countAt, {static_cast<uint8_t>(page[countAt] + 1)});
  }
  resetApplicationState();
  Opened copy(path);
  Listed after = listAll(copy, table);
  EXPECT_EQ(after.items.size() + 1, before.items.size());
  for (const std::string& origin : after.origins) EXPECT_EQ(origin, "damaged");
  EXPECT_NE(after.shortfall.find("1 record fits no form of the table and was not read"), std::string::npos)
      << after.shortfall;
}

// A datetime whose day lies past 9999-12-31 cannot be shown as one: it reads <UNREADABLE>,
// its row is marked damaged; a save that marks rows writes NULL and says so, one that
// cannot mark them (the mapping pass saw no damage, so it has no state column) leaves the
// page's rows out and says so.
TEST_F(DamagedRows, AValueItsTypeCannotHoldIsUnreadableAndSavedAsNull) {
  const char* name = "v661_northwind.mdf";
  const std::string table = "dbo.Orders";
  Opened original(corpusFile(name));
  Listed before = listAll(original, table);
  PageId page = before.pages.front();
  std::string path = copyOf(folder_, name);
  {
    // OrderDate of the first record: the fixed part after OrderID, CustomerID and
    // EmployeeID; its day count set past any date a datetime holds.
    std::vector<uint8_t> bytes = restoredPage(path, page);
    uint16_t record = readU16(bytes.data() + 8190);
    damage(path, page, record + 4 + 4 + 10 + 4 + 4, {0xFF, 0xFF, 0xFF, 0x7F});
  }
  resetApplicationState();
  Opened copy(path);
  Listed after = listAll(copy, table);
  auto unreadable = std::find_if(after.items.begin(), after.items.end(), [](const std::vector<std::string>& row) {
    return std::find(row.begin(), row.end(), kUnreadableText) != row.end();
  });
  ASSERT_NE(unreadable, after.items.end());
  EXPECT_EQ(after.origins[static_cast<size_t>(unreadable - after.items.begin())], "damaged");

  std::string out = folder_.path() + "/orders.csv";
  {
    CsvExport writer = CsvExport::toFile(out);
    ExportOptions marked;
    marked.markOrigin = true;
    ExportSummary summary = runExport(copy.file, copy.catalog, {table}, writer, copy.frame, marked);
    ASSERT_EQ(summary.tables.size(), 1u);
    EXPECT_EQ(summary.tables[0].unreadableValues, 1);
    EXPECT_EQ(summary.tables[0].rows, static_cast<int64_t>(after.items.size()));
    std::ifstream csv(out);
    std::string text((std::istreambuf_iterator<char>(csv)), {});
    EXPECT_EQ(text.find(kUnreadableText), std::string::npos);
    EXPECT_NE(text.find("damaged,"), std::string::npos);
  }
  CsvExport writer = CsvExport::toFile(out);
  ExportSummary summary = runExport(copy.file, copy.catalog, {table}, writer, copy.frame, {});
  ASSERT_EQ(summary.tables.size(), 1u);
  int64_t marked = std::count(after.origins.begin(), after.origins.end(), "damaged");
  EXPECT_EQ(summary.tables[0].rows + marked, static_cast<int64_t>(after.items.size()));
  EXPECT_NE(summary.tables[0].shortfall.find(std::to_string(marked) + " rows on them left out"), std::string::npos)
      << summary.tables[0].shortfall;
}

// A save with the state column puts each row's state first and its values after it, in
// their own columns.
TEST_F(DamagedRows, TheStateColumnComesBeforeEveryValueOfTheRow) {
  Opened db(corpusFile("v661_northwind.mdf"));
  Listed listed = listAll(db, "dbo.Shippers");
  std::string out = folder_.path() + "/shippers.csv";
  CsvExport writer = CsvExport::toFile(out);
  ExportOptions options;
  options.markOrigin = true;
  runExport(db.file, db.catalog, {"dbo.Shippers"}, writer, db.frame, options);
  std::ifstream csv(out);
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line.rfind("_state,ShipperID,", 0), 0u) << line;
  std::vector<std::string> rows;
  while (std::getline(csv, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), listed.items.size());
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].rfind("live," + listed.items[k][0] + ",", 0), 0u) << rows[k];
}

// The scan names the failing pages the database uses, per object too, and marks those
// objects in the tree with a note.
TEST_F(DamagedRows, TheScanReportsFailingPagesAndMarksTheirObjects) {
  const char* name = "v782_pubs_edc.mdf";
  Opened original(corpusFile(name));
  original.catalog.prepareObjectSchema("dbo.titles", "U ", {});
  PageId titles = original.catalog.schema.dataPages.front();
  std::string path = copyOf(folder_, name);
  damage(path, titles, 70, {0x01});
  resetApplicationState();

  HeadlessFrame frame;
  HeadlessTree tree;
  RunLog log;
  ScanController scan(frame, tree, log);
  RecoveryOptions options;
  options.databasePath = path;
  options.logFolder = folder_.path();
  ASSERT_TRUE(scan.open(options));
  scan.waitForWorker();
  std::vector<std::string> lines;
  for (const FrameCall& call : frame.calls())
    if (call.kind == FrameCallKind::ReportLine) lines.push_back(call.text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1 page failed its checks: 1 checksum mismatch."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "dbo.titles: 1 of its pages failed their checks: " + titles.text() + " checksum mismatch"),
            lines.end());
  EXPECT_NE(tree.print().find("dbo.titles * !"), std::string::npos) << tree.print();
}

// Damage of every kind on copies of real files: under a checksum every damaged page is
// reported and no row of it is shown unmarked and wrong; under torn bits every sector
// written at another time, wiped page and foreign page is reported; no row of a page
// left alone changes.
TEST_F(DamagedRows, SimulatedDamageIsReportedAndNeverShownAsGoodRows) {
  test::TempDir work;
  for (const char* name : {"v782_pubs_edc.mdf", "v706_mvcmusicstore.mdf", "v661_northwind.mdf"}) {
    for (tools::DamageCase damageCase : tools::allDamageCases()) {
      SCOPED_TRACE(std::string(name) + ": " + tools::damageCaseName(damageCase));
      tools::DamageOptions options;
      options.seed = 3;
      options.foreignFile = corpusFile("v655_pubs_latin1.mdf");
      std::string copy = work.path() + "/" + name;
      tools::DamageResult damaged = tools::simulateDamage(corpusFile(name), copy, damageCase, options);
      ASSERT_FALSE(damaged.pages.empty());
      tools::DamageScore score = tools::scoreDamage(corpusFile(name), copy, damaged);
      EXPECT_EQ(score.undamagedRowsChanged, 0);
      EXPECT_EQ(score.checkFaultsOnUntouched, 0);
      const tools::ProtectionScore& checksum = score.checksum;
      EXPECT_EQ(checksum.reportedByCheck, checksum.pages);
      EXPECT_EQ(checksum.reportedByScan, checksum.pages);
      EXPECT_EQ(checksum.rowsUnmarkedWrong, 0);
      bool tornBitsTell = damageCase == tools::DamageCase::StaleSector || damageCase == tools::DamageCase::ZeroedPage ||
                          damageCase == tools::DamageCase::ForeignPage;
      if (tornBitsTell) {
        EXPECT_EQ(score.tornBits.reportedByCheck, score.tornBits.pages);
        EXPECT_EQ(score.tornBits.reportedByScan, score.tornBits.pages);
        EXPECT_EQ(score.tornBits.rowsUnmarkedWrong, 0);
      }
      std::filesystem::remove(copy);
    }
  }
}

TEST(TextMending, BytesThatAreNotUtf8BecomeTheReplacementCharacterAndAreCounted) {
  struct Case {
    std::string text;
    std::string mended;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate written as UTF-8
      {"over\xC0\xAF", "over\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int64_t before = invalidUtf8Texts();
    bool mended = makeValidUtf8(text);
    EXPECT_EQ(text, c.mended);
    EXPECT_EQ(mended, c.text != c.mended);
    EXPECT_EQ(invalidUtf8Texts() - before, mended ? 1 : 0);
    EXPECT_TRUE(isValidUtf8(text));
  }
}

}  // namespace
}  // namespace orodorev
