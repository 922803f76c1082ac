// Deletes simulated on copies of real files, and what a listing with the record carver
// brings back: every deleted row exactly, nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "catalog/Catalog.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "storage/PageVerification.h"
#include "tests/CorpusFixture.h"
#include "tests/TestFiles.h"
#include "tools/DeleteSimulator.h"
#include "tools/PageProtection.h"
#include "tools/RecoveryScore.h"

namespace orodorev {
namespace {

class DeleteSimulation : public test::CorpusFixture {
 protected:
  test::TempDir folder_;
};

std::vector<std::vector<uint8_t>> pagesOf(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> pages;
  for (size_t at = 0; at + kPageSize <= file.size(); at += kPageSize)
    pages.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + kPageSize));
  return pages;
}

// Restoring a page's torn bits and protecting it again gives back the page as the
// server wrote it; pages with a checksum carry the checksum the server computed.
TEST_F(DeleteSimulation, PageProtectionRoundTripsOnRealPages) {
  struct Case {
    const char* file;
    uint16_t flag;
  };
  for (Case c : {Case{"v539_sbt_vdane2.mdf", kTornBitsValid}, Case{"v655_pubs_latin1.mdf", 0x200}}) {
    size_t protectedPages = 0;
    for (std::vector<uint8_t> page : pagesOf(test::readWholeFile(test::corpusDir() + "/" + c.file))) {
      if (!(readU16(page.data() + 4) & c.flag)) continue;
      ++protectedPages;
      EXPECT_EQ(protectionFaults(page.data()), 0u);
      std::vector<uint8_t> changed = page;
      if (c.flag == kTornBitsValid) restoreTornBits(changed.data(), readU32(changed.data() + 60));
      writeU32(changed.data() + 60, readU32(page.data() + 60) & (c.flag == kTornBitsValid ? 3u : 0u));
      tools::protectPage(changed.data());
      EXPECT_EQ(changed, page);
    }
    EXPECT_GT(protectedPages, 100u) << c.file;
  }
}

// A fixed sample of every kind of delete over a file of SQL Server 2008 (page checksums)
// and one of SQL Server 2000 (torn-page bits, older rows already in its free space).
TEST_F(DeleteSimulation, EveryDeletedRowComesBackExactlyAndNothingElse) {
  tools::SimulationOptions options;
  options.seed = 12;
  for (const char* name : {"v655_pubs_latin1.mdf", "v539_sbt_vdane2.mdf"}) {
    std::string source = test::corpusDir() + "/" + name;
    auto before = tools::listWithCarver(source);
    for (tools::DeleteCase deleteCase : tools::allDeleteCases()) {
      SCOPED_TRACE(std::string(name) + ": " + tools::caseName(deleteCase));
      std::string copy = folder_.path() + "/" + name;
      tools::Simulation simulation = tools::simulateDeletes(source, copy, deleteCase, options);
      ASSERT_FALSE(simulation.deleted.empty());
      for (const auto& page : pagesOf(test::readWholeFile(copy))) EXPECT_EQ(protectionFaults(page.data()), 0u);
      tools::RecoveryScore score = tools::scoreRecovery(before, tools::listWithCarver(copy), simulation.deleted);
      EXPECT_EQ(score.exact, score.deleted);
      EXPECT_EQ(score.partial, 0);
      EXPECT_EQ(score.garbage, 0);
      EXPECT_EQ(score.listingMismatches, 0);
      EXPECT_EQ(score.olderLost, 0);
    }
  }
}

// Pages emptied, taken out of their chain and freed in their page free space byte still
// carry the table in their header: what the carver finds there is marked stale, and is
// exactly what was deleted.
TEST_F(DeleteSimulation, RowsOfFreedPagesAreMarkedStale) {
  std::string source = test::corpusDir() + "/v655_northwind.mdf";
  std::string copy = folder_.path() + "/copy.mdf";
  tools::SimulationOptions options;
  options.seed = 3;
  options.pageFraction = 0.5;
  auto before = tools::listWithCarver(source);
  tools::Simulation simulation = tools::simulateDeletes(source, copy, tools::DeleteCase::DeallocatePage, options);
  auto after = tools::listWithCarver(copy);
  tools::RecoveryScore score = tools::scoreRecovery(before, after, simulation.deleted);
  EXPECT_EQ(score.exact, score.deleted);
  EXPECT_EQ(score.garbage + score.partial + score.listingMismatches, 0);
  std::multiset<tools::Values> deleted;
  for (const tools::DeletedRow& row : simulation.deleted) deleted.insert(row.values);
  size_t stale = 0;
  for (const auto& [table, rows] : after) {
    for (const tools::Values& row : rows.former) EXPECT_TRUE(deleted.count(row)) << table;
    stale += rows.former.size();
  }
  EXPECT_GT(stale, 0u);
}

// A truncated table: the catalog no longer points at any page of it and its pages are
// free, but their headers still name its allocation unit. Its rows come back, every one
// marked truncated, none as a live row.
TEST_F(DeleteSimulation, RowsOfATruncatedTableAreMarkedTruncated) {
  std::string source = test::corpusDir() + "/v655_pubs_latin1.mdf";
  std::string copy = folder_.path() + "/copy.mdf";
  std::filesystem::copy_file(source, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const std::string table = "dbo.authors";
  std::vector<int32_t> pages;
  {
    DatabaseFile file(copy, false, nullptr);
    Catalog catalog(&file);
    loadCatalog(file, catalog, copy);
    catalog.prepareObjectSchema(table, "U ", {});
    for (const PageId& page : catalog.schema.dataPages) pages.push_back(page.pageNumber);
  }
  ASSERT_FALSE(pages.empty());
  ASSERT_TRUE(tools::freePages(copy, pages));

  DatabaseFile file(copy, false, nullptr);
  Catalog catalog(&file);
  loadCatalog(file, catalog, copy);
  catalog.prepareObjectSchema(table, "U ", {});
  for (AllocUnitRow& unit : catalog.allocUnits) {
    if (unit.allocationUnitId != catalog.schema.inRowAllocUnit.allocationUnitId) continue;
    unit.firstPage = unit.rootPage = unit.firstIamPage = PageId{0, 0};
  }
  HeadlessFrame frame;
  frame.setRecording(false);
  HeadlessRecordsView view;
  RecordBrowser browser(file, catalog, frame, view);
  browser.setLargeValuesInFull(true);
  appState().showDeleted = appState().showAdvancedDeleted = true;
  browser.listTable(table, "U ", false);
  auto listed = tools::listWithCarver(source)[table].live;
  ASSERT_EQ(view.items.size(), listed.size());
  EXPECT_EQ(std::multiset<tools::Values>(view.items.begin(), view.items.end()),
            std::multiset<tools::Values>(listed.begin(), listed.end()));
  for (const ListedRow& row : browser.listedRows()) EXPECT_STREQ(rowOriginText(row.origin), "truncated");
}

// The default listing of a copy no longer shows the deleted rows; the original file is
// left as it was.
TEST_F(DeleteSimulation, DeletesReachTheCopyOnly) {
  std::string source = test::corpusDir() + "/v655_pubs_latin1.mdf";
  std::vector<uint8_t> original = test::readWholeFile(source);
  tools::SimulationOptions options;
  std::string copy = folder_.path() + "/copy.mdf";
  tools::Simulation simulation = tools::simulateDeletes(source, copy, tools::DeleteCase::CleanupCompact, options);
  EXPECT_EQ(test::readWholeFile(source), original);
  EXPECT_GT(simulation.pagesChanged, 0);
  size_t before = 0;
  size_t after = 0;
  for (const auto& [table, rows] : tools::listWithCarver(source)) before += rows.live.size();
  for (const auto& [table, rows] : tools::listWithCarver(copy)) after += rows.live.size();
  EXPECT_EQ(after + simulation.deleted.size(), before);
}

}  // namespace
}  // namespace orodorev
