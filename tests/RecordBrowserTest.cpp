#include <gtest/gtest.h>

#include <algorithm>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "storage/ByteOrder.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

constexpr int32_t kTableId = 900;
constexpr int kRowsPerPage = 250;
constexpr int kFirstDataPage = 10;

// A table dbo.Big of 2500 rows (id, id * 3) on ten chained data pages.
class RecordBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetApplicationState();
    auto bytes = test::makeDatabaseBytes(kFirstDataPage + 10);
    for (int p = 0; p < 10; ++p) {
      int position = kFirstDataPage + p;
      auto page = test::makePage(kTableId, 1, position);
      writeU32(page.data() + 8, p == 0 ? 0 : static_cast<uint32_t>(position - 1));
      writeU16(page.data() + 12, p == 0 ? 0 : 1);
      writeU32(page.data() + 16, p == 9 ? 0 : static_cast<uint32_t>(position + 1));
      writeU16(page.data() + 20, p == 9 ? 0 : 1);
      std::vector<uint16_t> slots;
      for (int r = 0; r < kRowsPerPage; ++r) {
        int32_t id = p * kRowsPerPage + r + 1;
        std::vector<uint8_t> fixed(8);
        writeU32(fixed.data(), static_cast<uint32_t>(id));
        writeU32(fixed.data() + 4, static_cast<uint32_t>(id * 3));
        auto record = test::plainRecord(0x10, fixed, 2);
        size_t offset = 96 + static_cast<size_t>(r) * record.size();
        test::putBytes(page, offset, record);
        slots.push_back(static_cast<uint16_t>(offset));
      }
      test::setSlots(page, slots);
      std::copy(page.begin(), page.end(), bytes.begin() + position * 8192);
    }
    file = std::make_unique<DatabaseFile>(dir.write("big.mdf", bytes), false, &frame);
    ASSERT_TRUE(file->opened());
    catalog = std::make_unique<Catalog>(file.get());
    fillCatalog(false);
  }
  void TearDown() override { resetApplicationState(); }

  void fillCatalog(bool chained) {
    Catalog& c = *catalog;
    ObjectRow table;
    table.id = kTableId;
    table.name = "dbo.Big";
    table.type = "U ";
    c.objects = {table};
    ScalarTypeRow intType;
    intType.typeId = 56;
    intType.schemaId = 4;
    intType.name = "int";
    intType.systemType = 56;
    c.types = {intType};
    RowsetRow rowset;
    rowset.rowsetId = int64_t{kTableId} << 16;
    rowset.objectId = kTableId;
    rowset.indexId = 1;
    c.rowsets = {rowset};
    AllocUnitRow unit;
    unit.allocationUnitId = unit.ownerId = rowset.rowsetId;
    unit.type = 1;
    unit.firstPage = {1, kFirstDataPage};
    unit.firstIamPage = chained ? PageId{1, 3} : PageId{0, 0};
    c.allocUnits = {unit};
    c.columns.clear();
    c.rowsetColumns.clear();
    for (int k = 1; k <= 2; ++k) {
      ColumnRow column;
      column.objectId = kTableId;
      column.number = 0;
      column.columnId = k;
      column.name = k == 1 ? "id" : "triple";
      column.systemType = 56;
      column.userType = 56;
      column.length = 4;
      column.status = 0;
      c.columns.push_back(column);
      RowsetColumnRow layout;
      layout.rowsetId = rowset.rowsetId;
      layout.rowsetColumnId = k;
      layout.hobtColumnId = k;
      layout.offset = 4 * k;
      layout.nullBit = k;
      c.rowsetColumns.push_back(layout);
    }
  }

  void expectPage(const std::string& label, const std::string& firstId, bool previous, bool next) {
    EXPECT_EQ(view.pageLabel, label);
    ASSERT_FALSE(view.items.empty());
    EXPECT_EQ(view.items.front().front(), firstId);
    EXPECT_EQ(view.previousEnabled, previous) << label;
    EXPECT_EQ(view.nextEnabled, next) << label;
  }

  std::string lastCaption() const { return frame.callsOf(FrameCallKind::CaptionText).back().text; }

  test::TempDir dir;
  HeadlessFrame frame;
  HeadlessRecordsView view;
  std::unique_ptr<DatabaseFile> file;
  std::unique_ptr<Catalog> catalog;
};

TEST_F(RecordBrowserTest, PagesForwardAndBackThroughATableOf2500Rows) {
  RecordBrowser browser(*file, *catalog, frame, view);
  browser.listTable("dbo.Big", "U ", false);
  EXPECT_EQ(browser.chooseMethod(false), ListingMethod::MappedPages);
  EXPECT_EQ(view.columns, (std::vector<std::string>{"id", "triple"}));
  EXPECT_TRUE(view.listVisible);
  EXPECT_FALSE(view.definitionVisible);
  expectPage("Page1 - [1000](1-1000) Records", "1", false, true);
  EXPECT_EQ(view.items.size(), 1000u);
  EXPECT_EQ(view.items[999], (std::vector<std::string>{"1000", "3000"}));
  EXPECT_EQ(lastCaption(), "dbo.Big[1000]");

  browser.nextPage();
  expectPage("Page2 - [1000](1001-2000) Records", "1001", true, true);
  browser.nextPage();
  expectPage("Page3 - [500](2001-2500) Records", "2001", true, false);
  EXPECT_EQ(view.items.size(), 500u);
  EXPECT_EQ(lastCaption(), "2000 rows to 2500");

  browser.previousPage();
  expectPage("Page2 - [1000](1001-2000) Records", "1001", true, true);
  browser.nextPage();
  expectPage("Page3 - [500](2001-2500) Records", "2001", true, false);
  browser.previousPage();
  browser.previousPage();
  expectPage("Page1 - [1000](1-1000) Records", "1", false, true);
  browser.nextPage();
  expectPage("Page2 - [1000](1001-2000) Records", "1001", true, true);
}

TEST_F(RecordBrowserTest, PageChainListsTheSameRowsAsTheMappedPages) {
  fillCatalog(true);
  RecordBrowser chain(*file, *catalog, frame, view);
  chain.listTable("dbo.Big", "U ", false);
  EXPECT_EQ(chain.chooseMethod(false), ListingMethod::PageChain);
  auto chained = view.items;
  EXPECT_EQ(chain.pageList().size(), 10u);
  HeadlessRecordsView mappedView;
  RecordBrowser mapped(*file, *catalog, frame, mappedView);
  mapped.listTable("dbo.Big", "U ", true);
  EXPECT_EQ(mapped.chooseMethod(true), ListingMethod::MappedPages);
  EXPECT_EQ(mappedView.items, chained);
}

// A live record is a row whatever it holds: one whose values are all NULL is listed
// (only records of the deleted-record paths are dropped as debris).
TEST_F(RecordBrowserTest, LiveRowOfNullsIsListed) {
  auto bytes = test::readWholeFile(file->path());
  constexpr size_t kNullBitmapOfFirstRecord = kFirstDataPage * 8192 + 96 + 14;
  bytes[kNullBitmapOfFirstRecord] = 0x03;
  DatabaseFile nulls(dir.write("nulls.mdf", bytes), false, &frame);
  ASSERT_TRUE(nulls.opened());
  catalog->setFile(&nulls);
  fillCatalog(true);
  RecordBrowser browser(nulls, *catalog, frame, view);
  browser.listTable("dbo.Big", "U ", false);
  ASSERT_EQ(view.items.size(), 1000u);
  EXPECT_EQ(view.items.front(), (std::vector<std::string>{"NULL", "NULL"}));
  ASSERT_EQ(browser.listedRows().size(), 1000u);
  EXPECT_EQ(browser.listedRows()[0].nulls, (std::vector<bool>{true, true}));
  EXPECT_EQ(browser.listedRows()[1].nulls, (std::vector<bool>{false, false}));
  EXPECT_EQ(browser.listedRows()[0].origin, RowOrigin::Live);
  EXPECT_EQ(view.pageLabel, "Page1 - [1000](1-1000) Records");
}

TEST_F(RecordBrowserTest, NotATableShowsNothing) {
  RecordBrowser browser(*file, *catalog, frame, view);
  browser.listTable("dbo.Missing", "U ", false);
  EXPECT_FALSE(view.listVisible);
  EXPECT_EQ(view.pageLabel, "Page1 - [0](0-0) Records");
  EXPECT_FALSE(view.nextEnabled);
  EXPECT_EQ(lastCaption(), "dbo.Missing[0]");
}

}  // namespace
}  // namespace orodorev

namespace orodorev {
namespace {

std::vector<std::vector<std::string>> everyRow(RecordBrowser& browser, HeadlessRecordsView& view,
                                               const std::string& table, bool advanced) {
  browser.listTable(table, "U ", advanced);
  auto rows = view.items;
  for (int guard = 0; view.nextEnabled && guard < 10000; ++guard) {
    browser.nextPage();
    rows.insert(rows.end(), view.items.begin(), view.items.end());
  }
  return rows;
}

// Where the chosen method and the page map disagree, the page map holds pages the
// table's chain no longer reaches (left from deleted rows or dropped objects).
TEST(CorpusListing, ChosenMethodListsTheRowsOfTheMappedPages) {
  int tables = 0;
  int differing = 0;
  for (const std::string& path : test::corpusDataFiles()) {
    resetApplicationState();
    HeadlessFrame frame;
    DatabaseFile file(path, false, &frame);
    ASSERT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    std::vector<std::string> names;
    for (const ObjectRow& object : catalog.objects)
      if (object.type == "U ") names.push_back(object.name);
    size_t fileRows = 0;
    for (const std::string& name : names) {
      HeadlessRecordsView chosenView, mappedView;
      RecordBrowser chosen(file, catalog, frame, chosenView), mapped(file, catalog, frame, mappedView);
      auto viaMethod = everyRow(chosen, chosenView, name, false);
      auto viaMap = everyRow(mapped, mappedView, name, true);
      ++tables;
      fileRows += viaMethod.size();
      auto sortedMethod = viaMethod, sortedMap = viaMap;
      std::sort(sortedMethod.begin(), sortedMethod.end());
      std::sort(sortedMap.begin(), sortedMap.end());
      // Every row the chosen method lists is on a mapped page too.
      EXPECT_TRUE(std::includes(sortedMap.begin(), sortedMap.end(), sortedMethod.begin(), sortedMethod.end()))
          << path << " " << name;
      if (sortedMethod != sortedMap) {
        ++differing;
        std::cout << path.substr(path.rfind('/') + 1) << " " << name << ": method " << viaMethod.size()
                  << " rows, mapped pages " << viaMap.size() << " rows\n";
      }
    }
    EXPECT_GT(fileRows, 0u) << path;
  }
  resetApplicationState();
  std::cout << differing << " of " << tables << " tables differ\n";
  EXPECT_GT(tables, 50);
  // Two SQL 2000 tables: their page chains skip a page that still carries the table's
  // id and older rows (test rows deleted long ago); the page map lists it.
  EXPECT_LE(differing, 2);
}

void appendTestLine(const Row& row, std::string& text) {
  text += rowOriginText(row.origin);
  for (const RowValue& value : row)
    if (value.ordinal != kDroppedColumnOrdinal) text += "|" + value.valueText;
  text += '\n';
}

// A table's listing, Next to the end: every row as a line, each after the number of the
// list page it came on, then each list page's label and caption. With lineSink the lines
// are made on the decoding threads; without, they are made of the records view's items.
std::vector<std::string> listToTheEnd(const DatabaseFile& file, Catalog& catalog, const std::string& table,
                                      bool advanced, bool lineSink) {
  HeadlessFrame frame;
  HeadlessRecordsView view;
  RecordBrowser browser(file, catalog, frame, view);
  std::vector<std::string> seen;
  // A list page is counted once its walk is done: the sink's rows come before.
  if (lineSink)
    browser.setLineSink(appendTestLine, [&browser, &seen](std::string_view line) {
      seen.push_back(std::to_string(browser.pageCounter() + 1) + " " + std::string(line));
    });
  browser.listTable(table, "U ", advanced);
  for (int guard = 0; guard < 10000; ++guard) {
    for (size_t k = 0; !lineSink && k < view.items.size(); ++k) {
      std::string line = std::to_string(browser.pageCounter()) + " " + rowOriginText(browser.listedRows()[k].origin);
      for (const std::string& text : view.items[k]) line += "|" + text;
      seen.push_back(line + '\n');
    }
    seen.push_back(view.pageLabel + " " + frame.callsOf(FrameCallKind::CaptionText).back().text);
    if (!view.nextEnabled) break;
    browser.nextPage();
  }
  return seen;
}

// Lines made on the decoding threads list what the records view lists: the same rows,
// debris and rows of dropped columns alone left out alike, on the same list pages, with
// the same counts; every table of every real file, each way of finding its pages,
// deleted records off and on.
TEST(CorpusListing, LinesMadeWhereRowsAreDecodedListWhatTheViewLists) {
  size_t lines = 0;
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    DatabaseFile file(path, false, nullptr);
    ASSERT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    std::vector<std::string> names;
    for (const ObjectRow& object : catalog.objects)
      if (object.type == "U ") names.push_back(object.name);
    for (bool deleted : {false, true}) {
      resetApplicationState();
      appState().showDeleted = deleted;
      appState().showAdvancedDeleted = deleted;
      for (const std::string& name : names) {
        for (bool advanced : {false, true}) {
          SCOPED_TRACE(name + (advanced ? " mapped pages" : "") + (deleted ? " deleted records" : ""));
          std::vector<std::string> viewed = listToTheEnd(file, catalog, name, advanced, false);
          EXPECT_EQ(listToTheEnd(file, catalog, name, advanced, true), viewed);
          lines += viewed.size();
        }
      }
    }
  }
  resetApplicationState();
  EXPECT_GT(lines, 10000u);
}

// A ghost record of NULLs is debris where a page chain lists the table and a row where
// the page map does: lines made on the decoding threads leave it out and count it alike.
TEST_F(RecordBrowserTest, LinesMadeWhereRowsAreDecodedLeaveOutDebrisAlike) {
  auto bytes = test::readWholeFile(file->path());
  constexpr size_t kFirstRecord = kFirstDataPage * 8192 + 96;
  constexpr uint8_t kGhostDataRecord = 0x10 | (6 << 1);
  bytes[kFirstRecord] = kGhostDataRecord;
  bytes[kFirstRecord + 14] = 0x03;
  DatabaseFile ghost(dir.write("ghost.mdf", bytes), false, &frame);
  ASSERT_TRUE(ghost.opened());
  catalog->setFile(&ghost);
  fillCatalog(true);
  appState().showDeleted = true;
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "mapped pages" : "page chain");
    std::vector<std::string> viewed = listToTheEnd(ghost, *catalog, "dbo.Big", advanced, false);
    EXPECT_EQ(listToTheEnd(ghost, *catalog, "dbo.Big", advanced, true), viewed);
    bool ghostListed = std::count(viewed.begin(), viewed.end(), "1 ghost|NULL|NULL\n") == 1;
    EXPECT_EQ(ghostListed, advanced);
  }
}

}  // namespace
}  // namespace orodorev
