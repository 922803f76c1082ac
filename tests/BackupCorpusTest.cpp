// Every real backup beside the checkout, read against what MANIFEST.tsv records of it:
// its sets, database, version and build, where its pages lie, and which copy of a page
// wins. The byte offsets come from the manifest; the reader finds them on its own.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "backup/BackupReader.h"
#include "backup/CompressedRecord.h"
#include "backup/ContainerLayout.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "tests/BackupTestSupport.h"
#include "tests/TestFiles.h"

namespace orodorev::backup {
namespace {

// One row of MANIFEST.tsv, keeping columns 0, 3, 4, 5 and 10 in that member order; the facts the
// tests check are pulled out of the free-text notes by the helpers below.
struct ManifestEntry {
  std::string file;
  std::string container;
  std::string versionNumber;
  std::string databaseName;
  std::string notes;

  // Yields "major.minor.build" as the notes spell it, for example "build 15.0.2000" gives
  // "15.0.2000", or an empty string when the notes have no build.
  std::string build() const { return find(R"(build (\d+\.\d+\.\d+))"); }
  // The pattern must hold one digit capture group; for example "MTF block 1024" gives 1024, and a
  // missing phrase gives -1 so that any comparison with a real count fails.
  int64_t number(const std::string& pattern) const {
    std::string text = find(pattern);
    return text.empty() ? -1 : std::stoll(text);
  }
  // "MQDA pages 456+16": pages per data stream, the sets' streams one after another.
  std::vector<int64_t> streamPages() const {
    std::vector<int64_t> pages;
    // "456+16" is split at each '+' into {456, 16}; without the phrase the list is empty.
    std::stringstream list(find(R"(MQDA pages ([0-9+]+))"));
    for (std::string item; std::getline(list, item, '+');) pages.push_back(std::stoll(item));
    return pages;
  }
  std::string path() const { return test::backupsDir() + "/" + file; }

 private:
  // Returns capture group 1 of the first match in the notes, or an empty string; the regex is
  // compiled again on each call.
  std::string find(const std::string& pattern) const {
    std::smatch match;
    return std::regex_search(notes, match, std::regex(pattern)) ? match[1].str() : "";
  }
};

// Lets gtest show a parameter in failure output by its file name alone instead of its bytes.
void PrintTo(const ManifestEntry& entry, std::ostream* out) { *out << entry.file; }

std::vector<ManifestEntry> manifest() {
  std::vector<ManifestEntry> entries;
  std::ifstream in(test::backupsDir() + "/MANIFEST.tsv");
  std::string line;
  // The first line is the column header and is dropped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    // Rows with fewer than 11 tab-separated cells are skipped without notice, so the notes must
    // sit in the eleventh column.
    if (fields.size() < 11) continue;
    entries.push_back({fields[0], fields[3], fields[4], fields[5], fields[10]});
  }
  return entries;
}

constexpr int32_t kBootPage = 9;

// Keeps everything before the first '('; a name without one comes back whole, since substr with
// npos runs to the end.
std::string nameWithoutNote(const std::string& name) { return name.substr(0, name.find('(')); }

// Reads the whole file on every call; an offset outside the file gives an empty vector, so the
// comparison fails instead of reading past the end.
std::vector<uint8_t> fileBytes(const std::string& path, int64_t offset, int64_t length) {
  std::vector<uint8_t> bytes = test::readWholeFile(path);
  if (offset < 0 || offset + length > static_cast<int64_t>(bytes.size())) return {};
  return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
}

// One instance per manifest row; SetUp opens the backup, and a refused open stops that test with
// the reader's message.
class RealBackupTest : public ::testing::TestWithParam<ManifestEntry> {
 protected:
  void SetUp() override {
    std::string error;
    reader = BackupReader::open({GetParam().path()}, &error);
    ASSERT_TRUE(reader) << error;
  }

  // Walks the container again from the file, apart from the reader; the damage notes of this walk
  // are not checked.
  ContainerLayout layout() const {
    std::vector<DamageNote> notes;
    std::unique_ptr<LogicalStream> stream = LogicalStream::open(GetParam().path(), notes);
    return walkContainer(*stream, notes);
  }

  std::unique_ptr<BackupReader> reader;
};

TEST_P(RealBackupTest, SetsNameTheDatabaseVersionAndBuild) {
  const ManifestEntry& entry = GetParam();
  // Two sets are expected only when the notes hold exactly "TWO backup sets".
  size_t expectedSets = entry.notes.find("TWO backup sets") != std::string::npos ? 2 : 1;
  ASSERT_EQ(reader->sets().size(), expectedSets);
  for (const BackupSetInfo& set : reader->sets()) {
    EXPECT_EQ(set.kind, BackupKind::kFull);
    EXPECT_TRUE(set.complete);
    EXPECT_EQ(set.databaseName, nameWithoutNote(entry.databaseName));
    // A version column of "-" records no version, so it is not compared.
    if (entry.versionNumber != "-") {
      EXPECT_EQ(std::to_string(set.databaseVersion), entry.versionNumber);
    }
    EXPECT_EQ(std::to_string(set.versionMajor) + "." + std::to_string(set.versionMinor) + "." + std::to_string(set.build),
              entry.build());
    // Each set must list one data file followed by one log file.
    ASSERT_EQ(set.files.size(), 2u);
    EXPECT_FALSE(set.files[0].isLog);
    EXPECT_TRUE(set.files[1].isLog);
    EXPECT_TRUE(set.startDate && set.finishDate && *set.startDate <= *set.finishDate);
  }
  // The last set is the one selected: index 0 for one set, 1 for two.
  EXPECT_EQ(reader->selected(), static_cast<int>(expectedSets) - 1);
  // The message is streamed only on failure, so front() is read only when a note exists.
  EXPECT_TRUE(reader->damage().empty()) << reader->damage().front().what;
}

TEST_P(RealBackupTest, DataStreamsLieWhereTheManifestSays) {
  const ManifestEntry& entry = GetParam();
  if (entry.container != "TAPE") GTEST_SKIP() << "the manifest gives offsets of uncompressed files only";
  ContainerLayout found = layout();
  EXPECT_EQ(found.blockSize, entry.number(R"(MTF block (\d+))"));
  std::vector<int64_t> slots;
  for (const SetPlace& set : found.sets)
    for (const DataStreamPlace& stream : set.dataStreams) {
      EXPECT_FALSE(stream.headerDamaged);
      // Streams without slots are left out, so the list lines up with the manifest's "MQDA pages
      // a+b".
      if (stream.slots > 0) slots.push_back(stream.slots);
    }
  EXPECT_EQ(slots, entry.streamPages());
  ASSERT_FALSE(found.sets.empty());
  ASSERT_FALSE(found.sets[0].dataStreams.empty());
  EXPECT_EQ(found.sets[0].dataStreams[0].firstPage, entry.number(R"(first page at (\d+))"));
  // "log MQTL n B" with n above 0 means the last set must have a log stream; an absent phrase
  // gives -1, which means none.
  bool logged = entry.number(R"(log MQTL (\d+) B)") > 0;
  EXPECT_EQ(!found.sets.back().logStreams.empty(), logged);
}

// Every page held names itself; the slots of a stream that hold no page (the unused
// pages 4 and 5, leftover bytes) are not pages of the database.
TEST_P(RealBackupTest, HeldPagesNameThemselvesAndFillerIsNoPage) {
  int64_t walked = 0;
  reader->forEachPage([&](PageId id, const uint8_t* page) {
    // The page header holds its own page number as a u32 at byte 32 and its file id as an i16 at
    // byte 36.
    EXPECT_EQ(readU32(page + 32), static_cast<uint32_t>(id.pageNumber));
    EXPECT_EQ(readI16(page + 36), id.fileId);
    ++walked;
    return true;
  });
  // The walk must visit exactly as many pages as the reader counts for file 1.
  EXPECT_EQ(walked, reader->pageCount(1));
  EXPECT_GT(walked, 0);
  EXPECT_GT(reader->fillerSlots(), 0);
  uint8_t page[kPageSize];
  for (int32_t unused : {4, 5}) {
    EXPECT_FALSE(reader->holds({1, unused}));
    EXPECT_FALSE(reader->readPage({1, unused}, page));
  }
}

TEST_P(RealBackupTest, BootPageIsTheOneTheManifestFound) {
  const ManifestEntry& entry = GetParam();
  uint8_t page[kPageSize];
  if (entry.notes.find("no boot page") != std::string::npos) {
    EXPECT_FALSE(reader->holds({1, kBootPage}));
    EXPECT_FALSE(reader->readPage({1, kBootPage}, page));
    return;
  }
  ASSERT_TRUE(reader->readPage({1, kBootPage}, page));
  // The boot page's u16 at byte 100 must match the manifest's version column.
  EXPECT_EQ(std::to_string(readU16(page + 100)), entry.versionNumber);
  int64_t bootAt = entry.number(R"(boot page at (\d+))");
  // Without "boot page at" in the notes, only the version is checked.
  if (bootAt < 0) return;
  // The manifest names the boot page's first copy; the reader returns the newest, from
  // the last set and its last stream.
  int64_t readAt = reader->locate({1, kBootPage})->offset;
  EXPECT_EQ(std::vector<uint8_t>(page, page + kPageSize), fileBytes(entry.path(), readAt, kPageSize));
  EXPECT_EQ(readI32(fileBytes(entry.path(), bootAt, kPageHeaderSize).data() + 32), kBootPage);
  ContainerLayout found = layout();
  // With more than one set, or more than one data stream in the first set, the newest copy may lie
  // after the manifest's offset, so only a lower bound holds.
  bool copiedAgain = found.sets.size() > 1 || found.sets[0].dataStreams.size() > 1;
  if (copiedAgain) {
    EXPECT_GE(readAt, bootAt);
  } else {
    EXPECT_EQ(readAt, bootAt);
  }
}

// A page copied again later in the backup (pages 0-15 after the image from SQL Server
// 2019 on; extent 1 alone, in a trailing stream, in 2025) is read from its later copy.
TEST_P(RealBackupTest, LaterCopiesWin) {
  std::vector<DamageNote> notes;
  std::unique_ptr<LogicalStream> stream = LogicalStream::open(GetParam().path(), notes);
  ContainerLayout found = walkContainer(*stream, notes);
  const std::vector<DataStreamPlace>& streams = found.sets.back().dataStreams;
  // The last data stream that has slots, searched from the back; if none exists or it is the first
  // stream, there is no later copy to test.
  auto later = std::find_if(streams.rbegin(), streams.rend(), [](const DataStreamPlace& s) { return s.slots > 0; });
  if (later == streams.rend() || &*later == &streams.front()) GTEST_SKIP() << "one data stream";
  int64_t copies = 0;
  for (int64_t slot = 0; slot < later->slots; ++slot) {
    uint8_t header[kPageHeaderSize];
    int64_t at = later->firstPage + slot * kPageSize;
    ASSERT_TRUE(stream->read(at, kPageHeaderSize, header));
    // Slots whose first header byte is not 1 are not counted as pages.
    if (header[0] != 1) continue;
    PageId id{readI16(header + 36), readI32(header + 32)};
    ASSERT_TRUE(reader->locate(id)) << id.text();
    EXPECT_EQ(reader->locate(id)->offset, at) << id.text();
    ++copies;
  }
  // At least six of the later stream's pages must be read from that stream.
  EXPECT_GE(copies, 6);
}

TEST_P(RealBackupTest, CompressedRecordsAllDecode) {
  const ManifestEntry& entry = GetParam();
  // Only the MSSQLBAK container holds compressed records.
  if (entry.container != "MSSQLBAK") GTEST_SKIP() << "uncompressed";
  std::vector<DamageNote> notes;
  std::unique_ptr<LogicalStream> stream = LogicalStream::open(entry.path(), notes);
  ASSERT_TRUE(stream && stream->compressed());
  EXPECT_TRUE(notes.empty());
  XpressDecoder decoder;
  // One buffer of the largest chunk size and one decoder are reused for every compressed piece.
  std::vector<uint8_t> bytes(kLargestChunk);
  int64_t chunks = 0;
  for (size_t k = 0; k < stream->pieces().size(); ++k) {
    if (!stream->pieces()[k].compressed) continue;
    ++chunks;
    EXPECT_TRUE(stream->loadPiece(k, bytes.data(), decoder)) << "record at " << stream->pieces()[k].fileOffset;
  }
  // The decoded chunks must match "N XPRESS records"; a missing phrase gives -1 and fails.
  EXPECT_EQ(chunks, entry.number(R"((\d+) XPRESS records)"));
}

// Test names keep the file name up to its first '.', with each non-alphanumeric byte turned into
// '_', for example "a-b.c.bak" becomes "a_b".
std::string testName(const ::testing::TestParamInfo<ManifestEntry>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The manifest is read when the suite is instantiated; a missing or empty manifest yields no
// instances.
INSTANTIATE_TEST_SUITE_P(Manifest, RealBackupTest, ::testing::ValuesIn(manifest()), testName);

// The two odd images: one whose extent 0 was not backed up, one without a boot page.
TEST(RealBackupOddities, MissingExtentsAreAbsentNotZeros) {
  std::unique_ptr<BackupReader> noExtentZero = BackupReader::open({test::backupsDir() + "/v655_quanly_nhanvien_yennho.bak"});
  ASSERT_TRUE(noExtentZero);
  // Extent 0, pages 0 to 7, must be absent rather than zero-filled, while page 9 is still held.
  for (int32_t number = 0; number < 8; ++number) EXPECT_FALSE(noExtentZero->holds({1, number}));
  EXPECT_TRUE(noExtentZero->holds({1, 9}));
  std::unique_ptr<BackupReader> noBoot =
      BackupReader::open({test::backupsDir() + "/v0_sql2014_northwind_cconocimientos_noboot.bak"});
  ASSERT_TRUE(noBoot);
  // The extent of pages 8 to 15, which holds the boot page, is absent; page 16 is the first one
  // held.
  for (int32_t number = 8; number < 16; ++number) EXPECT_FALSE(noBoot->holds({1, number}));
  EXPECT_TRUE(noBoot->holds({1, 16}));
}

}  // namespace
}  // namespace orodorev::backup
