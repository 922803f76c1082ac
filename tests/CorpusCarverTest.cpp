// The record shapes the catalogs of the real files give, checked against their records,
// and what the carver finds in the files as they are.

#include <gtest/gtest.h>

#include <set>

#include "app/ApplicationState.h"
#include "catalog/Catalog.h"
#include "catalog/RecordShapes.h"
#include "rows/CarvedRows.h"
#include "storage/RecordCarver.h"
#include "tests/CorpusFixture.h"
#include "tests/TestFiles.h"
#include "tools/TableListing.h"

namespace orodorev {
namespace {

class CorpusCarver : public test::CorpusFixture {
 protected:
  static std::vector<tools::PreparedTable> tablesOf(const DatabaseFile& file) {
    std::vector<tools::PreparedTable> tables;
    tools::forEachTable(file, [&](tools::PreparedTable& table) { tables.push_back(table); });
    return tables;
  }

  static const tools::PreparedTable* find(const std::vector<tools::PreparedTable>& tables, const std::string& name) {
    for (const auto& table : tables)
      if (table.name == name) return &table;
    return nullptr;
  }
};

// A page whose slot count is set to 0 gives up every record it listed, each at its own
// offset: every live record of every real table fits its table's shape.
TEST_F(CorpusCarver, EveryListedRecordFitsItsTablesShape) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    DatabaseFile file(path, false, nullptr);
    ASSERT_TRUE(file.opened());
    size_t listed = 0;
    for (tools::PreparedTable& table : tablesOf(file)) {
      SCOPED_TRACE(table.name);
      for (const PageId& id : table.pages) {
        auto buffer = file.readPage(id);
        ASSERT_TRUE(buffer);
        std::set<int32_t> live;
        for (const tools::SlotRow& row : tools::slotRows(file, id, table))
          if (row.recordType == kPrimaryRecordType) live.insert(row.offset);
        (*buffer)[22] = (*buffer)[23] = 0;
        CPage page(std::move(*buffer), &file);
        std::set<int32_t> carved;
        for (const CarvedRecord& record : carvePage(page, table.shapes)) carved.insert(record.offset);
        for (int32_t offset : live) EXPECT_TRUE(carved.count(offset)) << id.text() << " offset " << offset;
        listed += live.size();
      }
    }
    EXPECT_GT(listed, 0u);
  }
}

TEST_F(CorpusCarver, SqlServer2000ShapesFollowSyscolumns) {
  struct Case {
    const char* file;
    int32_t fixedLength;
    int32_t columns;
  };
  // The same table in two databases; one of them has a datetime column more.
  for (Case c : {Case{"v539_sbt_dane2.mdf", 53, 10}, Case{"v539_sbt_vdane2.mdf", 45, 9}}) {
    DatabaseFile file(test::corpusDir() + "/" + c.file, false, nullptr);
    auto tables = tablesOf(file);
    const tools::PreparedTable* table = find(tables, "Propozycja_Imprezy_turystycznej");
    ASSERT_TRUE(table) << c.file;
    ASSERT_EQ(table->shapes.size(), 1u);
    EXPECT_EQ(table->shapes[0].fixedLength, c.fixedLength) << c.file;
    EXPECT_EQ(table->shapes[0].columnCount, c.columns) << c.file;
    EXPECT_EQ(table->shapes[0].variableColumns.size(), 1u) << c.file;
  }
}

// GolfKlupleri had five nchar columns altered to nvarchar: the old columns stay in its
// records, dropped, and its pages still hold records from before and between the
// alterations. Those are read with the shape they fit; the columns they do not hold
// stay empty, never "NULL" (KulupAdi allows no NULL).
TEST_F(CorpusCarver, RecordsFromBeforeAnAlterationKeepTheirShape) {
  DatabaseFile file(test::corpusDir() + "/v782_golfklubu.mdf", false, nullptr);
  auto tables = tablesOf(file);
  const tools::PreparedTable* found = find(tables, "dbo.GolfKlupleri");
  ASSERT_TRUE(found);
  tools::PreparedTable table = *found;
  ASSERT_EQ(table.shapes.size(), 11u);  // 12 physical columns; the first dropped one is the second
  EXPECT_TRUE(table.shapes[0].matchesTable);
  for (size_t k = 1; k < table.shapes.size(); ++k) {
    EXPECT_FALSE(table.shapes[k].matchesTable);
    EXPECT_EQ(table.shapes[k].columnCount, table.shapes[0].columnCount - static_cast<int32_t>(k));
  }

  appState().showDeleted = true;
  std::vector<std::string> ids;
  for (const PageId& id : table.pages) {
    auto buffer = file.readPage(id);
    ASSERT_TRUE(buffer);
    PrimaryRecordPage page(std::move(*buffer), &file);
    auto carved = carvePage(page, table.shapes);
    for (const CarvedRow& row : readCarvedRows(page, carved, table.shapes, table.columns, table.rowsetReader)) {
      EXPECT_EQ(row.row.origin, RowOrigin::Carved);
      if (row.matchesTable) continue;
      ids.push_back(row.row[0].valueText);
      ASSERT_EQ(row.row.size(), table.columns.size());
      for (size_t k = 0; k < row.row.size(); ++k) {
        const ColumnDescriptor& column = table.columns[k];
        if (!column.nullable) {
          EXPECT_FALSE(row.row[k].valueIsNull) << column.name;
          EXPECT_NE(row.row[k].valueText, "NULL") << column.name;
        }
      }
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "1", "1", "1", "2", "1", "2"}));
}

// The real older rows the files hold: rows a trigger or an application deleted, ghost
// records whose slots ghost cleanup removed, and the earlier versions of rows an
// update moved. Files that were never changed after their load hold none.
TEST_F(CorpusCarver, FilesAsTheyAreYieldOnlyTheirOlderRows) {
  struct Case {
    const char* file;
    size_t carved;
    size_t former;  // rows of pages freed before the file was copied
  };
  for (Case c : {Case{"v655_northwind.mdf", 0, 0}, Case{"v661_northwind.mdf", 0, 0}, Case{"v655_pubs_latin1.mdf", 0, 0},
                 Case{"v611_pubs.mdf", 1, 0}, Case{"v782_pubs_edc.mdf", 6, 0}, Case{"v539_sbt_dane2.mdf", 204, 6},
                 Case{"v539_sbt_vdane2.mdf", 202, 3}}) {
    size_t carved = 0;
    size_t former = 0;
    for (const auto& [name, rows] : tools::listWithCarver(test::corpusDir() + "/" + c.file)) {
      EXPECT_TRUE(rows.ghosts.empty()) << c.file << " " << name;
      carved += rows.carved.size();
      former += rows.former.size();
    }
    EXPECT_EQ(carved, c.carved) << c.file;
    EXPECT_EQ(former, c.former) << c.file;
  }
  // pubs' job 14 was "Designer" before it became "Web Designer".
  auto pubs = tools::listWithCarver(test::corpusDir() + "/v611_pubs.mdf");
  ASSERT_EQ(pubs["dbo.jobs"].carved.size(), 1u);
  EXPECT_EQ(pubs["dbo.jobs"].carved[0], (tools::Values{"14", "Designer", "25", "100"}));
}

// The deleted-record options add rows and never change the listing's live ones: with
// both on, every table lists the rows of the default listing, in its order, as live,
// and the default listing marks nothing.
TEST_F(CorpusCarver, TheCarverLeavesTheLiveRowsAsTheDefaultListingShowsThem) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    DatabaseFile file(path, false, nullptr);
    ASSERT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    auto plain = tools::listTables(file, catalog, false);
    auto carved = tools::listTables(file, catalog, true);
    ASSERT_EQ(plain.size(), carved.size());
    for (const auto& [name, rows] : plain) {
      EXPECT_TRUE(rows.ghosts.empty() && rows.carved.empty() && rows.former.empty()) << name;
      EXPECT_EQ(rows.live, carved[name].live) << name;
    }
  }
}

}  // namespace
}  // namespace orodorev
