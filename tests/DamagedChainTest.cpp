// A damaged page costs only its own rows: zeroing a page in the middle of a table's
// chain, or cutting only a next-page link, on copies of the real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "catalog/Catalog.h"
#include "storage/PageIdSet.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

using Texts = std::vector<std::string>;

// Members are initialized in declaration order, so the frame exists before the file is handed its
// address, and the file exists before the catalog. The catalog is loaded only when the file opens;
// otherwise userTables finds no tables.
struct OpenedDatabase {
  explicit OpenedDatabase(const std::string& path) : file(path, false, &frame), catalog(&file) {
    if (file.opened()) loadCatalog(file, catalog, path);
  }
  HeadlessFrame frame;
  DatabaseFile file;
  Catalog catalog;
};

struct Listing {
  std::vector<Texts> rows;
  std::vector<PageId> pages;
  ListingMethod method = ListingMethod::MappedPages;
  std::vector<std::string> lines;
};

Listing listAll(OpenedDatabase& db, const std::string& table) {
  HeadlessRecordsView view;
  RecordBrowser browser(db.file, db.catalog, db.frame, view);
  // The frame is shared by everything opened on this database, so only calls after this count are
  // taken as this listing's report lines.
  size_t before = db.frame.calls().size();
  browser.listTable(table, "U ", false);
  Listing listing;
  listing.rows = view.items;
  // The guard stops paging after 10000 next pages, so a damaged chain that keeps next enabled
  // cannot loop forever.
  for (int guard = 0; view.nextEnabled && guard < 10000; ++guard) {
    browser.nextPage();
    listing.rows.insert(listing.rows.end(), view.items.begin(), view.items.end());
  }
  listing.pages = browser.pageList();
  listing.method = browser.chooseMethod(false);
  std::vector<FrameCall> calls = db.frame.calls();
  for (size_t k = before; k < calls.size(); ++k)
    if (calls[k].kind == FrameCallKind::ReportLine) listing.lines.push_back(calls[k].text);
  // Rows are sorted, so comparisons ignore the order in which pages were visited and `without` can
  // binary search.
  std::sort(listing.rows.begin(), listing.rows.end());
  return listing;
}

// The shown texts of the rows decoded from one page, as the listing shows them.
std::vector<Texts> pageRows(OpenedDatabase& db, const std::string& table, PageId page) {
  // Values of dropped columns are skipped to match what the listing shows, and a row with no shown
  // value is left out.
  auto columns = db.catalog.prepareObjectSchema(table, "U ", {});
  std::vector<Texts> rows;
  for (const Row& row : readDataPageRows(db.file, page, columns, usesRowsetReader(db.catalog))) {
    Texts texts;
    for (const RowValue& column : row)
      if (column.ordinal != kDroppedColumnOrdinal) texts.push_back(column.valueText);
    if (!texts.empty()) rows.push_back(texts);
  }
  return rows;
}

// `all` must be sorted. Each removed row erases one equal row, so duplicates are counted: {a,a,b}
// without {a} gives {a,b}.
std::vector<Texts> without(std::vector<Texts> all, const std::vector<Texts>& removed) {
  for (const Texts& row : removed) {
    auto at = std::lower_bound(all.begin(), all.end(), row);
    if (at != all.end() && *at == row) all.erase(at);
  }
  return all;
}

// Writes `length` zero bytes at pageNumber*kPageSize+offset. For example, page 5 at offset 16 is
// byte 5*kPageSize+16; the page's file id plays no part.
void damage(const std::string& path, PageId page, size_t offset, size_t length) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> zeros(length, 0);
  file.seekp(static_cast<std::streamoff>(page.pageNumber) * kPageSize + static_cast<std::streamoff>(offset));
  file.write(zeros.data(), static_cast<std::streamsize>(length));
}

std::vector<std::string> userTables(const Catalog& catalog) {
  std::vector<std::string> names;
  for (const ObjectRow& object : catalog.objects)
    if (object.type == "U ") names.push_back(object.name);
  return names;
}

bool followsAChain(ListingMethod method) {
  return method == ListingMethod::PageChain || method == ListingMethod::LegacyPageChain;
}

// Zeroing kPageLinkSize bytes at kNextPageOffset in a page's header cuts its next-page link and
// leaves the rest of the page intact.
constexpr size_t kNextPageOffset = 16;
constexpr size_t kPageLinkSize = 6;

// An untouched file needs nothing beyond its chains: no page is added to any listing.
// The walks' page set tells pages apart by file and number, damaged numbers included:
// negative ones and ones far past any file's end.
TEST(DamagedChain, PageSetKeepsEveryAddressApart) {
  // The addresses differ from each other by one page or one file, and include negative and very
  // large numbers. Each one inserts as new once and as present the second time.
  PageIdSet set;
  const PageId pages[] = {{1, 0}, {1, 63}, {1, 64}, {2, 64}, {1, -5}, {1, INT32_MAX}, {-3, 7}, {1, 1 << 28}};
  for (const PageId& page : pages) {
    EXPECT_FALSE(set.contains(page)) << page.text();
    EXPECT_TRUE(set.insert(page)) << page.text();
  }
  for (const PageId& page : pages) {
    EXPECT_TRUE(set.contains(page)) << page.text();
    EXPECT_FALSE(set.insert(page)) << page.text();
  }
  // These absent addresses sit next to the inserted ones, so none must be taken for a neighbour.
  for (const PageId& absent : {PageId{1, 1}, PageId{2, 63}, PageId{3, 64}, PageId{1, -4}, PageId{1, 200000}})
    EXPECT_FALSE(set.contains(absent)) << absent.text();
}

TEST(DamagedChain, IntactFilesAddNoPages) {
  int tables = 0;
  for (const std::string& path : test::corpusDataFiles()) {
    resetApplicationState();
    OpenedDatabase db(path);
    ASSERT_TRUE(db.file.opened()) << path;
    for (const std::string& name : userTables(db.catalog)) {
      // The finder is given only the catalog, not a table name, so the table's schema is prepared
      // first.
      db.catalog.prepareObjectSchema(name, "U ", {});
      TablePageList found = TablePageFinder(db.file, db.catalog, db.frame).find(false);
      EXPECT_EQ(found.addedPages, 0) << path << " " << name;
      ++tables;
    }
  }
  // State is reset at the end so that later tests start clean.
  resetApplicationState();
  EXPECT_GT(tables, 100);
}

// For every table listed from two pages or more: a zeroed page in the middle loses
// exactly that page's rows; where the listing follows a page chain, a cut link loses
// nothing.
TEST(DamagedChain, ZeroedPageCostsItsOwnRowsAndCutLinkNothing) {
  test::TempDir temp;
  int damaged = 0;
  int cut = 0;
  for (const std::string& path : test::corpusDataFiles()) {
    resetApplicationState();
    std::map<std::string, Listing> intact;
    std::map<std::string, std::vector<Texts>> middleRows;
    {
      // The original file's database lives only in this scope, before any copy of the file is
      // opened.
      OpenedDatabase db(path);
      for (const std::string& name : userTables(db.catalog)) {
        Listing listing = listAll(db, name);
        // Tables listed from mapped pages, and tables with fewer than two pages, are skipped,
        // because the test needs a middle page with a page before it.
        if (listing.method == ListingMethod::MappedPages || listing.pages.size() < 2) continue;
        // The middle page is at index size/2: with 5 pages that is index 2, and the page before it
        // is index 1; with 2 pages they are 1 and 0.
        PageId middle = listing.pages[listing.pages.size() / 2];
        middleRows[name] = pageRows(db, name, middle);
        intact[name] = std::move(listing);
      }
    }
    for (const auto& [name, listing] : intact) {
      PageId middle = listing.pages[listing.pages.size() / 2];
      PageId before = listing.pages[listing.pages.size() / 2 - 1];
      // Each damage starts from a fresh copy of the untouched file, so the zeroed page and the cut
      // link are tested apart.
      std::string copy = temp.write("zeroed.mdf", test::readWholeFile(path));
      damage(copy, middle, 0, kPageSize);
      {
        resetApplicationState();
        OpenedDatabase db(copy);
        Listing zeroed = listAll(db, name);
        EXPECT_EQ(zeroed.rows, without(listing.rows, middleRows[name])) << path << " " << name << " page " << middle.text();
        // A listing that follows a chain must report the zeroed page in its output lines.
        if (followsAChain(listing.method)) {
          EXPECT_FALSE(zeroed.lines.empty()) << path << " " << name;
        }
      }
      ++damaged;
      if (!followsAChain(listing.method)) continue;
      copy = temp.write("cut.mdf", test::readWholeFile(path));
      // Cutting the link of the page before the middle breaks the chain there. The listing must
      // still find every row.
      damage(copy, before, kNextPageOffset, kPageLinkSize);
      {
        resetApplicationState();
        OpenedDatabase db(copy);
        EXPECT_EQ(listAll(db, name).rows, listing.rows) << path << " " << name << " link of " << before.text();
      }
      ++cut;
    }
  }
  resetApplicationState();
  std::cout << damaged << " tables had a page zeroed, " << cut << " a link cut\n";
  // These lower bounds make sure the files actually gave tables to damage and links to cut.
  EXPECT_GE(damaged, 8);
  EXPECT_GE(cut, 7);
}

}  // namespace
}  // namespace orodorev
