// Every table of every real file decodes, deleted records included, and text comes out
// in the database's own code page.

#include <gtest/gtest.h>

#include <fstream>

#include "app/ApplicationState.h"
#include "browser/TableRows.h"
#include "catalog/Catalog.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"
#include "tests/CorpusFixture.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

class CorpusRows : public test::CorpusFixture {
 protected:
  // Rows of every user table, keyed by table name.
  std::map<std::string, std::vector<Row>> readAll(const std::string& path) {
    std::map<std::string, std::vector<Row>> tables;
    DatabaseFile file(path, false, nullptr);
    EXPECT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    bool rowsetReader = usesRowsetReader(catalog);
    for (const ObjectRow& object : catalog.objects) {
      if (object.type != "U ") continue;
      auto columns = catalog.prepareObjectSchema(object.name, "U ", {});
      auto& rows = tables[object.name];
      for (const PageId& page : catalog.schema.dataPages)
        for (Row& row : readDataPageRows(file, page, columns, rowsetReader)) rows.push_back(std::move(row));
    }
    return tables;
  }
};

TEST_F(CorpusRows, EveryTableDecodesWithAndWithoutDeletedRecords) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    for (bool deleted : {false, true}) {
      appState().showDeleted = deleted;
      appState().showAdvancedDeleted = deleted;
      size_t rows = 0;
      for (const auto& [name, tableRows] : readAll(path)) rows += tableRows.size();
      EXPECT_GT(rows, 0u);
    }
  }
}

// What a walk hands over of a row: its place, how it was found and every value.
std::string describe(const Row& row, RowPosition at) {
  std::string text = std::to_string(at.page) + "." + std::to_string(at.row) + " " + rowOriginText(row.origin);
  for (const RowValue& column : row)
    text += "|" + std::to_string(column.ordinal) + (column.valueIsNull ? "N" : "") + ":" + column.valueText;
  return text;
}

// Walks a table's pages with the given decoding threads. A positive stopEvery makes
// the visitor stop after that many rows and walks again from the row it stopped
// before, as the listing pages on.
std::vector<std::string> walkTable(const DatabaseFile& file, const Catalog& catalog,
                                   const std::vector<ColumnDescriptor>& columns, int workers, int stopEvery) {
  TableRowWalker walker(file, columns, usesRowsetReader(catalog), workers);
  std::vector<std::string> seen;
  RowPosition resume;
  for (bool done = false; !done;) {
    int taken = 0;
    done = walker.walk(catalog.schema.dataPages, resume, [&](const Row& row, RowPosition at) {
      if (stopEvery > 0 && taken == stopEvery) {
        resume = at;
        return false;
      }
      ++taken;
      seen.push_back(describe(row, at));
      return true;
    });
  }
  return seen;
}

// Decoding on worker threads hands the visitor the very rows, in the very order, that
// decoding page after page on its own thread does: every table of every real file,
// with the deleted-record options off and on, walked whole and a list page at a time.
TEST_F(CorpusRows, ParallelWalkMatchesThePageByPageWalk) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    DatabaseFile file(path, false, nullptr);
    ASSERT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    for (const ObjectRow& object : catalog.objects) {
      if (object.type != "U ") continue;
      SCOPED_TRACE(object.name);
      std::vector<ColumnDescriptor> columns = catalog.prepareObjectSchema(object.name, "U ", {});
      for (bool deleted : {false, true}) {
        appState().showDeleted = deleted;
        appState().showAdvancedDeleted = deleted;
        std::vector<std::string> single = walkTable(file, catalog, columns, 0, 0);
        EXPECT_EQ(walkTable(file, catalog, columns, 2, 0), single);
        EXPECT_EQ(walkTable(file, catalog, columns, 3, 7), single);
      }
    }
  }
}

// A visitor that stops early stops the workers: the walker is left and destroyed with
// pages still being decoded ahead of it.
TEST_F(CorpusRows, WalkerStoppedEarlyEndsItsWorkers) {
  std::string path = test::corpusDir() + "/v611_pubs.mdf";
  DatabaseFile file(path, false, nullptr);
  ASSERT_TRUE(file.opened());
  Catalog catalog(&file);
  loadCatalog(file, catalog, path);
  std::vector<ColumnDescriptor> columns = catalog.prepareObjectSchema("dbo.roysched", "U ", {});
  std::vector<PageId> pages;
  for (int k = 0; k < 200; ++k) pages.insert(pages.end(), catalog.schema.dataPages.begin(), catalog.schema.dataPages.end());
  TableRowWalker walker(file, columns, usesRowsetReader(catalog), 2);
  int visited = 0;
  EXPECT_FALSE(walker.walk(pages, {0, 0}, [&](const Row&, RowPosition) { return ++visited < 3; }));
  EXPECT_EQ(visited, 3);
  EXPECT_LT(walker.pagesDecoded(), static_cast<int64_t>(pages.size()));
  appState().stopRequest = true;
  EXPECT_FALSE(walker.walk(pages, {5, 0}, [&](const Row&, RowPosition) { return true; }));
  appState().stopRequest = false;
}

TEST_F(CorpusRows, PolishTextReadsInItsCodePage) {
  auto tables = readAll(test::corpusDir() + "/v539_sbt_dane2.mdf");
  bool found = false;
  for (const Row& row : tables["Czlonkowie_klubu"])
    for (const RowValue& column : row) found = found || column.valueText == "\xC5\x81om\xC5\xBC" "a";
  EXPECT_TRUE(found) << "no member from \xC5\x81om\xC5\xBC" "a";
}

}  // namespace
}  // namespace orodorev
