// Backups the test writer makes, uncompressed (blocks of 1024 and 4096 bytes) and
// compressed, read back: every page byte for byte, by address and in a walk; two sets
// in one file; a set striped over two files; a differential over its full backup.

#include <gtest/gtest.h>

#include <map>

#include "backup/BackupReader.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "tests/BackupTestSupport.h"
#include "tests/TestFiles.h"
#include "tools/DataFileBackup.h"
#include "tools/LargeDatabase.h"

namespace orodorev::backup {
namespace {

using test::PageBytes;

// Numbers per generated set; without the default missing pages 4 and 5 this makes 298 pages.
constexpr int32_t kPages = 300;

// Keys each page by the number at offset 32, where generatedPages writes it. A later page with the
// same number replaces an earlier one. The map's ascending order is the order expectPages demands
// from the walk.
std::map<int32_t, PageBytes> byNumber(const std::vector<PageBytes>& pages) {
  std::map<int32_t, PageBytes> numbered;
  for (const PageBytes& page : pages) numbered[readI32(page.data() + 32)] = page;
  return numbered;
}

// Every page expected reads back as it was, the walk gives exactly them in order, and
// no other page of the file is held.
void expectPages(const BackupReader& reader, const std::map<int32_t, PageBytes>& expected, int32_t fileSize) {
  // Every number from 0 to fileSize-1 of file 1 is probed, so a fileSize past the highest expected
  // page also proves those pages absent.
  uint8_t page[kPageSize];
  for (int32_t number = 0; number < fileSize; ++number) {
    auto wanted = expected.find(number);
    ASSERT_EQ(reader.holds({1, number}), wanted != expected.end()) << "page " << number;
    if (wanted == expected.end()) continue;
    ASSERT_TRUE(reader.readPage({1, number}, page));
    ASSERT_EQ(PageBytes(page, page + kPageSize), wanted->second) << "page " << number;
  }
  // The walk must yield the expected pages in ascending number order. The callback returns false
  // to stop as soon as the walk gives more pages than expected.
  auto next = expected.begin();
  reader.forEachPage([&](PageId id, const uint8_t* bytes) {
    EXPECT_NE(next, expected.end());
    if (next == expected.end()) return false;
    EXPECT_EQ(id.pageNumber, next->first);
    EXPECT_EQ(PageBytes(bytes, bytes + kPageSize), next->second) << "page " << id.pageNumber;
    ++next;
    return true;
  });
  EXPECT_EQ(next, expected.end());
  EXPECT_EQ(reader.pageCount(1), static_cast<int64_t>(expected.size()));
}

struct Media {
  const char* name;
  int64_t blockSize;
  bool compressed;
};

class GeneratedBackupTest : public ::testing::TestWithParam<Media> {
 protected:
  sample::BackupMediaOptions media() const {
    sample::BackupMediaOptions options;
    options.blockSize = GetParam().blockSize;
    options.compressed = GetParam().compressed;
    options.mediaSetId[0] = 0x5A;
    return options;
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }

  test::TempDir dir;
  sample::BackupSetOptions set;
};

TEST_P(GeneratedBackupTest, EveryPageReadsBack) {
  // 300 numbers without 4 and 5 give the 298 pages that pagesHeld must report.
  std::vector<PageBytes> pages = test::generatedPages(kPages);
  test::writeBackup(path("one.bak"), media(), set, pages);
  std::unique_ptr<BackupReader> reader = BackupReader::open({path("one.bak")});
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->sets().size(), 1u);
  const BackupSetInfo& info = reader->sets()[0];
  // Kind, name, version 706, build 3128 and completeness are what the test expects from a default
  // BackupSetOptions.
  EXPECT_EQ(info.kind, BackupKind::kFull);
  EXPECT_EQ(info.databaseName, "Sample");
  EXPECT_EQ(info.databaseVersion, 706);
  EXPECT_EQ(info.build, 3128);
  EXPECT_TRUE(info.complete);
  EXPECT_EQ(reader->blockSize(0), GetParam().blockSize);
  EXPECT_EQ(reader->compressed(0), GetParam().compressed);
  // gtest builds the streamed message only when the check fails, so front() is called only on a
  // non-empty list.
  EXPECT_TRUE(reader->damage().empty()) << reader->damage().front().what;
  ASSERT_EQ(reader->logStreams().size(), 1u);
  // Probing 600 numbers for 298 pages also proves pages 300 to 599 absent.
  expectPages(*reader, byNumber(pages), 2 * kPages);
  std::vector<DatabaseFileInfo> files = reader->databaseFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].logicalName, "Sample");
  EXPECT_EQ(files[0].pagesHeld, kPages - 2);
}

// A second stream copying pages again, as servers from 2019 on write pages 0-15.
TEST_P(GeneratedBackupTest, PagesCopiedAgainReadFromTheLaterCopy) {
  std::vector<PageBytes> pages = test::generatedPages(kPages);
  // Version 1 gives pages 0 to 15 (without 4 and 5) new bodies, so a read of the first copy would
  // not match.
  std::vector<PageBytes> again = test::generatedPages(16, 1);
  test::writeBackup(path("again.bak"), media(), set, pages, again);
  std::unique_ptr<BackupReader> reader = BackupReader::open({path("again.bak")});
  ASSERT_TRUE(reader);
  std::map<int32_t, PageBytes> expected = byNumber(pages);
  // The second stream's pages overwrite the first stream's pages in the expected map.
  for (auto& [number, page] : byNumber(again)) expected[number] = page;
  expectPages(*reader, expected, kPages);
}

TEST_P(GeneratedBackupTest, TwoSetsInOneFile) {
  std::vector<PageBytes> first = test::generatedPages(kPages);
  // The later set has 340 numbers of version 2, so pages 300 to 339 exist only there.
  std::vector<PageBytes> second = test::generatedPages(kPages + 40, 2);
  {
    sample::BackupWriter writer(path("two.bak"), media());
    writer.writeSet(set, {sample::pagesFeed(first)});
    sample::BackupSetOptions later = set;
    later.setNumber = 2;
    later.started = {2024, 6, 1, 0, 0, 0};
    writer.writeSet(later, {sample::pagesFeed(second)});
    writer.close();
  }
  std::unique_ptr<BackupReader> reader = BackupReader::open({path("two.bak")});
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->sets().size(), 2u);
  EXPECT_EQ(reader->sets()[0].setNumber, 1);
  EXPECT_EQ(reader->sets()[1].setNumber, 2);
  // The later set, index 1, is selected on open. After select(0) the same fileSize is probed, so
  // pages 300 to 339 must then be absent.
  EXPECT_EQ(reader->selected(), 1);
  expectPages(*reader, byNumber(second), kPages + 40);
  ASSERT_TRUE(reader->select(0));
  expectPages(*reader, byNumber(first), kPages + 40);
}

TEST_P(GeneratedBackupTest, StripedSetReadsWithAllItsFiles) {
  std::vector<PageBytes> pages = test::generatedPages(kPages);
  std::vector<PageBytes> even, odd;
  // Same runs of eight as the command line test: 9 / 8 = 1 sends page 9 to odd, and 17 / 8 = 2
  // sends page 17 to even.
  for (const PageBytes& page : pages) (readI32(page.data() + 32) / 8 % 2 ? odd : even).push_back(page);
  test::writeBackup(path("stripe1.bak"), media(), set, even);
  test::writeBackup(path("stripe2.bak"), media(), set, odd);
  std::unique_ptr<BackupReader> both = BackupReader::open({path("stripe1.bak"), path("stripe2.bak")});
  ASSERT_TRUE(both);
  ASSERT_EQ(both->sets().size(), 1u);
  // Both stripes are one set holding both paths.
  EXPECT_EQ(both->sets()[0].paths.size(), 2u);
  expectPages(*both, byNumber(pages), kPages);
  // A lone stripe still opens, holding only its own pages; every other number reads as absent.
  std::unique_ptr<BackupReader> half = BackupReader::open({path("stripe2.bak")});
  ASSERT_TRUE(half);
  expectPages(*half, byNumber(odd), kPages);
}

TEST_P(GeneratedBackupTest, DifferentialAppliesOverItsFullBackup) {
  std::vector<PageBytes> full = test::generatedPages(kPages);
  std::vector<PageBytes> changed;
  // A version 3 page is kept when its run of eight is the second of each five (50 / 8 = 6 and 6 %
  // 5 = 1, kept; 40 / 8 = 5, dropped) or when it lies past the full set (300 to 315).
  for (const PageBytes& page : test::generatedPages(kPages + 16, 3))
    if (int32_t number = readI32(page.data() + 32); number / 8 % 5 == 1 || number >= kPages) changed.push_back(page);
  test::writeBackup(path("full.bak"), media(), set, full);
  sample::BackupSetOptions differential = set;
  differential.differential = true;
  differential.setName = "Sample-Differential Database Backup";
  differential.started = {2024, 7, 1, 0, 0, 0};
  // The differential's base LSN equals the full set's checkpoint LSN; the test expects that match
  // to make baseSet 0.
  differential.databaseBackupLsn = set.checkpointLsn;
  differential.checkpointLsn = {41, 16, 1};
  test::writeBackup(path("diff.bak"), media(), differential, changed);

  std::unique_ptr<BackupReader> reader = BackupReader::open({path("full.bak"), path("diff.bak")});
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->sets().size(), 2u);
  // Opened together, the full set is selected first, unlike two sets in one file where the later
  // set is selected.
  EXPECT_EQ(reader->selected(), 0);
  EXPECT_EQ(reader->sets()[1].kind, BackupKind::kDifferential);
  EXPECT_EQ(reader->sets()[1].baseSet, 0);
  ASSERT_TRUE(reader->select(1));
  std::map<int32_t, PageBytes> expected = byNumber(full);
  for (auto& [number, page] : byNumber(changed)) expected[number] = page;
  // After select(1) the full set's pages are read with the changed pages laid over them.
  expectPages(*reader, expected, kPages + 16);

  std::unique_ptr<BackupReader> alone = BackupReader::open({path("diff.bak")});
  ASSERT_TRUE(alone);
  // Without its full backup the differential has no base (-1) and holds only the changed pages.
  EXPECT_EQ(alone->sets()[0].baseSet, -1);
  expectPages(*alone, byNumber(changed), kPages + 16);
}

// A generated database file of tables, catalog and allocation pages, backed up from the
// file: the backup holds exactly the file's pages that carry a header, byte for byte.
TEST_P(GeneratedBackupTest, DataFileBackupHoldsItsPages) {
  sample::LargeDatabaseOptions options;
  options.path = path("large.mdf");
  options.sizeBytes = int64_t{12} << 20;
  sample::writeLargeDatabase(options);
  sample::writeDataFileBackup(options.path, path("large.bak"), media(), set);
  std::vector<uint8_t> file = test::readWholeFile(options.path);
  std::map<int32_t, PageBytes> expected;
  // Expected pages are keyed by their position in the file, not by their header number, and only
  // pages whose first byte is 1 count.
  for (size_t at = 0; at + kPageSize <= file.size(); at += kPageSize)
    if (file[at] == 1) expected[static_cast<int32_t>(at / kPageSize)] = PageBytes(file.begin() + at, file.begin() + at + kPageSize);
  // More than 100 pages, so the backup covers tables, catalog and allocation pages rather than a
  // few.
  ASSERT_GT(expected.size(), 100u);
  std::unique_ptr<BackupReader> reader = BackupReader::open({path("large.bak")});
  ASSERT_TRUE(reader);
  expectPages(*reader, expected, static_cast<int32_t>(file.size() / kPageSize));
}

// All four combinations of 1024 or 4096-byte blocks, compressed or not.
INSTANTIATE_TEST_SUITE_P(Media, GeneratedBackupTest,
                         ::testing::Values(Media{"Blocks1024", 1024, false}, Media{"Blocks4096", 4096, false},
                                           Media{"Compressed1024", 1024, true}, Media{"Compressed4096", 4096, true}),
                         [](const ::testing::TestParamInfo<Media>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orodorev::backup
