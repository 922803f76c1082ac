// A generated database past 4 GB: a sparse file of two allocation intervals in which
// every table has pages in both. Its allocation pages, IAM chains, page maps, catalog
// and rows read back as the generator wrote them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "catalog/Catalog.h"
#include "rows/LargeObjectPage.h"
#include "rows/RowReader.h"
#include "storage/AllocationMap.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"
#include "tools/GeneratedTables.h"
#include "tools/LargeDatabase.h"

namespace orodorev {
namespace {

constexpr int64_t kFileBytes = int64_t{4100} << 20;
constexpr int64_t kRows = 2000;
constexpr int32_t kSecondInterval = kPagesPerInterval;

class LargeDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    sample::LargeDatabaseOptions options;
    options.path = dir_->path() + "/Large.mdf";
    options.sizeBytes = kFileBytes;
    options.rowsPerTable = kRows;
    options.spreadRun = 1;
    summary_ = new sample::LargeDatabaseSummary(sample::writeLargeDatabase(options));
    resetApplicationState();
    std::ifstream shipped(ORODOREV_SHIPPED_COLLATIONS, std::ios::binary);
    readCollationLines(shipped, appState().collations);
    file_ = new DatabaseFile(options.path, false, nullptr);
    catalog_ = new Catalog(file_);
    loadCatalog(*file_, *catalog_, options.path);
  }

  static void TearDownTestSuite() {
    delete catalog_;
    delete file_;
    delete summary_;
    delete dir_;
    resetApplicationState();
    appState().collations.clear();
  }

  static int32_t pageTypeAt(int32_t page) {
    auto header = file_->loadPageHeader({1, page});
    return header ? header->pageType : -1;
  }

  static const AllocUnitRow* unitOf(const std::string& table, uint8_t type) {
    catalog_->prepareObjectSchema(table, "U ", {});
    for (const AllocUnitRow& unit : catalog_->schema.allocUnits)
      if (unit.type == type) return &unit;
    return nullptr;
  }

  static test::TempDir* dir_;
  static sample::LargeDatabaseSummary* summary_;
  static DatabaseFile* file_;
  static Catalog* catalog_;
};

test::TempDir* LargeDatabaseTest::dir_ = nullptr;
sample::LargeDatabaseSummary* LargeDatabaseTest::summary_ = nullptr;
DatabaseFile* LargeDatabaseTest::file_ = nullptr;
Catalog* LargeDatabaseTest::catalog_ = nullptr;

TEST_F(LargeDatabaseTest, SparseFilePastFourGigabytesWithTablesInBothIntervals) {
  ASSERT_TRUE(file_->opened());
  EXPECT_EQ(file_->fileSize(), kFileBytes);
  EXPECT_EQ(file_->pageCount(), kFileBytes / kPageSize);
  struct stat status {};
  ASSERT_EQ(::stat(file_->path().c_str(), &status), 0);
  EXPECT_LT(static_cast<int64_t>(status.st_blocks) * 512, int64_t{64} << 20);
  ASSERT_EQ(summary_->tables.size(), 6u);
  for (const sample::WrittenTable& table : summary_->tables) {
    EXPECT_EQ(table.rows, kRows) << table.name;
    EXPECT_EQ(table.lastInterval, 1) << table.name;
  }
}

TEST_F(LargeDatabaseTest, AllocationPagesStandAtTheirPlaces) {
  const std::pair<int32_t, int32_t> pages[] = {
      {2, 8},  {3, 9},  {6, 16}, {7, 17}, {1, 11}, {8088, 11}, {9, 13},
      {kSecondInterval, 8}, {kSecondInterval + 1, 9}, {kSecondInterval + 6, 16}, {kSecondInterval + 7, 17},
      {64 * 8088, 11},  // the first PFS page of the second interval
  };
  for (auto [page, type] : pages) {
    SCOPED_TRACE(page);
    EXPECT_EQ(pageTypeAt(page), type);
    EXPECT_EQ(file_->loadPageHeader({1, page})->thisPage, (PageId{1, page}));
  }
  // The second interval's GAM maps its extents from page 511232 on: the first two
  // (allocation pages, IAM pages) are taken, the one after the tables free.
  auto gam = file_->readPage({1, kSecondInterval});
  ASSERT_TRUE(gam.has_value());
  ExtentAllocationMap map(std::move(*gam), file_);
  EXPECT_EQ(map.allocated(0), false);
  EXPECT_EQ(map.allocated(1), false);
  EXPECT_EQ(map.allocated(1000), true);
}

// Each unit's IAM chain names one page per interval, in order, and the pages its
// extents hold are exactly the unit's pages that the mapping pass found.
TEST_F(LargeDatabaseTest, IamChainsMapTheUnitsPagesInEveryInterval) {
  for (const sample::WrittenTable& table : summary_->tables) {
    SCOPED_TRACE(table.name);
    const AllocUnitRow* unit = unitOf(table.name, 1);
    ASSERT_NE(unit, nullptr);
    std::vector<PageId> mapped = catalog_->schema.dataPages;
    std::vector<PageId> intervals;
    std::set<PageId> listed;
    PageId next = unit->firstIamPage;
    while (next.pageNumber != 0 && intervals.size() < 4) {
      auto iam = file_->loadIamPage(next);
      ASSERT_NE(iam, nullptr);
      ASSERT_TRUE(iam->mappedInterval.has_value());
      intervals.push_back(*iam->mappedInterval);
      for (const PageId& single : iam->singlePages)
        if (single.pageNumber != 0) listed.insert(single);
      for (ExtentEntry& extent : extentList(*iam))
        for (const PageId& page : extentPages(extent))
          if (pageTypeAt(page.pageNumber) == kDataPageType) listed.insert(page);
      next = iam->header().nextPage;
    }
    EXPECT_EQ(intervals, (std::vector<PageId>{{1, 0}, {1, kSecondInterval}}));
    EXPECT_EQ(std::vector<PageId>(listed.begin(), listed.end()), mapped);
    EXPECT_EQ(static_cast<int64_t>(mapped.size()), table.dataPages);
    EXPECT_GE(mapped.back().pageNumber, kSecondInterval);
  }
}

TEST_F(LargeDatabaseTest, CatalogCountsTheRowsAndKnowsTheHeap) {
  for (const sample::WrittenTable& table : summary_->tables) {
    const std::string& name = table.name;
    SCOPED_TRACE(name);
    catalog_->prepareObjectSchema(name, "U ", {});
    EXPECT_EQ(catalog_->schema.rowset.rowCount, kRows);
    EXPECT_EQ(catalog_->schema.rowset.indexId, name == "dbo.NarrowHeap" ? 0 : 1);
  }
  const AllocUnitRow* lob = unitOf("dbo.Documents", 2);
  ASSERT_NE(lob, nullptr);
  EXPECT_EQ(pageTypeAt(lob->firstPage.pageNumber), kTextMixPageType);
}

// Every table's mapped pages in file order hold its rows in the order written.
TEST_F(LargeDatabaseTest, EveryTableReadsBackAsGenerated) {
  for (const sample::GeneratedTable& generated : sample::generatedTables()) {
    std::string name = "dbo." + generated.definition.name;
    SCOPED_TRACE(name);
    std::vector<ColumnDescriptor> columns = catalog_->prepareObjectSchema(name, "U ", {});
    bool rowsetReader = usesRowsetReader(*catalog_);
    appState().listing = false;
    int64_t n = 0;
    size_t mismatches = 0;
    for (const PageId& page : catalog_->schema.dataPages) {
      for (const Row& row : readDataPageRows(*file_, page, columns, rowsetReader)) {
        sample::GeneratedRow expected = sample::generatedRow(generated, n++);
        ASSERT_EQ(row.size(), expected.size());
        for (size_t k = 0; k < row.size(); ++k) {
          std::string text = sample::displayText(generated.definition.columns[k], expected[k]);
          if (row[k].valueText != text && mismatches++ < 5)
            ADD_FAILURE() << "row " << n - 1 << " " << columns[k].name << ": " << row[k].valueText << " != " << text;
        }
      }
    }
    EXPECT_EQ(n, kRows);
    EXPECT_EQ(mismatches, 0u);
  }
}

// The window's paging costs one list page per Next or Previous wherever it stands in
// a table: it resumes from remembered row positions, never walking from the start.
TEST(LargeTablePaging, NextAndPreviousDecodeOneListPageWherever) {
  test::TempDir dir;
  sample::LargeDatabaseOptions options;
  options.path = dir.path() + "/Paging.mdf";
  options.sizeBytes = int64_t{16} << 20;
  options.mix = {{"heap", 1}};
  options.rowsPerTable = 60000;
  sample::writeLargeDatabase(options);
  resetApplicationState();
  DatabaseFile file(options.path, false, nullptr);
  ASSERT_TRUE(file.opened());
  Catalog catalog(&file);
  loadCatalog(file, catalog, options.path);
  HeadlessFrame frame;
  frame.setRecording(false);
  HeadlessRecordsView view;
  RecordBrowser browser(file, catalog, frame, view);
  browser.listTable("dbo.NarrowHeap", "U ", false);
  const sample::GeneratedTable& heap = *sample::findGeneratedTable("heap");
  auto firstShown = [&] { return view.items.empty() ? std::string() : view.items.front().front(); };
  auto expectedFirst = [&](int listPage) {
    return sample::displayText(heap.definition.columns[0], sample::generatedRow(heap, (listPage - 1) * 1000)[0]);
  };
  int64_t pages = static_cast<int64_t>(browser.pageList().size());
  ASSERT_GT(pages, 200);
  // A list page's data pages, the one it ends in, and the pages decoded ahead.
  int64_t perListPage = (1000 * pages + 59999) / 60000 + 2 + kDecodeWindowPerWorker * defaultDecodeWorkers();
  auto cost = [&](auto move) {
    int64_t before = browser.pagesDecoded();
    move();
    return browser.pagesDecoded() - before;
  };
  for (int k = 2; k <= 50; ++k) {
    EXPECT_LE(cost([&] { browser.nextPage(); }), perListPage) << "Next to list page " << k;
    ASSERT_EQ(browser.pageCounter(), k);
    EXPECT_EQ(firstShown(), expectedFirst(k));
  }
  for (int k = 49; k >= 47; --k) {
    EXPECT_LE(cost([&] { browser.previousPage(); }), perListPage) << "Previous to list page " << k;
    ASSERT_EQ(browser.pageCounter(), k);
    EXPECT_EQ(firstShown(), expectedFirst(k));
  }
  EXPECT_LE(cost([&] { browser.nextPage(); }), perListPage);
  EXPECT_EQ(firstShown(), expectedFirst(48));
  // In all: fifty list pages forward with the pages decoded ahead of them, then four
  // moves of one list page each. How far the decoders get ahead of a move depends on
  // the threads, but never past their window; one walk from the start on the way back
  // would add some 250 pages.
  int64_t window = kDecodeWindowPerWorker * defaultDecodeWorkers();
  int64_t pagesPerListPage = (1000 * pages + 59999) / 60000;
  EXPECT_LE(browser.pagesDecoded(), 50 * pagesPerListPage + 2 + window + 4 * perListPage);
  resetApplicationState();
}

}  // namespace
}  // namespace orodorev
