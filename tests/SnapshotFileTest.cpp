// The snapshot file: its byte layout, a faithful round trip of the page maps, and the
// refusal of every file that is not a snapshot of the database it is loaded against.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/Text.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "storage/Snapshot.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

using Kind = FrameCallKind;
using Bytes = std::vector<uint8_t>;

// One page of the fixture database: its owner object id, its page type and the index id written
// into its header.
struct PageSpec {
  int32_t owner;
  uint8_t type;
  int16_t indexId;
};

// Owners and kinds the mapping pass tells apart: system pages of the catalog, a
// user table's pages under a small object id (index id 256), data and IAM pages of
// a table with two units, a negative owner, an empty page and object 2187.
const std::vector<PageSpec> kPages = {
    {99, 15, 0}, {7, 1, 0},    {5, 1, 256}, {500, 10, 256}, {500, 1, 256},
    {-7, 1, 0},  {0, 0, 0},    {500, 1, 512}, {2187, 1, 0},  {99, 13, 0},
    {34, 2, 0},  {500, 10, 512}};

// Each spec becomes one page made with its position i, which the maps later record as its page
// number; the index id is then written as 16 bits at byte 6 of the page.
Bytes databaseBytes(const std::vector<PageSpec>& specs) {
  Bytes bytes;
  for (size_t i = 0; i < specs.size(); ++i) {
    Bytes page = test::makePage(specs[i].owner, specs[i].type, static_cast<int32_t>(i));
    writeU16(page.data() + 6, static_cast<uint16_t>(specs[i].indexId));
    bytes.insert(bytes.end(), page.begin(), page.end());
  }
  return bytes;
}

// Writes the low width bytes of value, least significant first, as the snapshot layout stores its
// fields.
void append(Bytes& out, uint64_t value, int width) {
  for (int k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

class SnapshotFileTest : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }
  void TearDown() override { resetApplicationState(); }

  std::unique_ptr<DatabaseFile> open(const std::string& path) {
    // open() maps the database by reading its own pages, so snapshot mode is forced off for it.
    appState().snapshotMode = false;
    auto file = std::make_unique<DatabaseFile>(path, false, &frame);
    EXPECT_TRUE(file->opened());
    return file;
  }

  std::unique_ptr<DatabaseFile> openFromSnapshot(const std::string& database, const std::string& snapshot) {
    // Snapshot mode and path are set only while the DatabaseFile is built, and snapshot mode is
    // switched off again so that a later open() maps the file itself.
    appState().snapshotMode = true;
    appState().snapshotPath = snapshot;
    auto file = std::make_unique<DatabaseFile>(database, false, &frame);
    appState().snapshotMode = false;
    return file;
  }

  std::string save(const DatabaseFile& file, const SnapshotHeader& header, const std::string& name = "s.MDFTVL") {
    std::string path = dir.path() + "/" + name;
    std::string error;
    // A failed write fails the test here but still returns the path.
    EXPECT_TRUE(writeSnapshot(path, header, file, error)) << error;
    return path;
  }

  // The snapshot error a database opened from these snapshot bytes reports.
  std::string loadError(const std::string& database, const Bytes& snapshot) {
    // Each probe overwrites probe.MDFTVL; clearing the frame leaves only this load's errors to
    // count.
    frame.clear();
    auto file = openFromSnapshot(database, dir.write("probe.MDFTVL", snapshot));
    EXPECT_FALSE(file->opened());
    EXPECT_TRUE(file->systemPageMap.empty() && file->dataPageMap.empty() && file->iamPageMap.empty());
    auto errors = frame.callsOf(Kind::ScanError);
    // When not exactly one scan error is reported, the count is returned instead, so a mismatch
    // shows in the failure message.
    return errors.size() == 1 ? errors[0].text : "(" + std::to_string(errors.size()) + " scan errors)";
  }

  SnapshotHeader headerFor(const std::string& path) {
    SnapshotHeader header;
    header.databasePath = path;
    return header;
  }

  test::TempDir dir;
  HeadlessFrame frame;
};

// Where the page maps of a saved snapshot end: before the index ids of all their entries.
size_t mapsEndOf(const Bytes& snapshot, const DatabaseFile& file) {
  // The index ids section is an 8-byte marker, an 8-byte count and one 2-byte id per page entry of
  // the three maps; for two entries that is 16 + 4 = 20 bytes, taken off the size.
  size_t entries = 0;
  for (const PageMap* map : {&file.systemPageMap, &file.dataPageMap, &file.iamPageMap})
    for (const auto& [objectId, pages] : *map) entries += pages.size();
  return snapshot.size() - 16 - 2 * entries;
}

void expectSameMaps(const PageMap& expected, const PageMap& actual) {
  // Compares the object ids, the order of the pages under each and all four page fields.
  ASSERT_EQ(expected.size(), actual.size());
  for (const auto& [objectId, pages] : expected) {
    SCOPED_TRACE(objectId);
    ASSERT_EQ(actual.count(objectId), 1u);
    const auto& other = actual.at(objectId);
    ASSERT_EQ(pages.size(), other.size());
    for (size_t n = 0; n < pages.size(); ++n) {
      EXPECT_EQ(pages[n].fileId, other[n].fileId);
      EXPECT_EQ(pages[n].indexId, other[n].indexId);
      EXPECT_EQ(pages[n].pageNumber, other[n].pageNumber);
      EXPECT_EQ(pages[n].pageType, other[n].pageType);
    }
  }
}

TEST_F(SnapshotFileTest, BytesFollowTheLayoutFieldByField) {
  // A two-page database: a system page of object 99 at position 0 and a data page of object 500,
  // index id 256, at position 1.
  std::string database = dir.write("two.mdf", databaseBytes({{99, 15, 0}, {500, 1, 256}}));
  auto file = open(database);
  // A path of 40 characters, one of them outside ASCII, is stored in 80 bytes.
  std::string path = "/data/" + std::string(33, 'x') + "\xC3\xA9";
  // 39 ASCII characters plus one accented letter make 40 UTF-16 units, so the path takes 80 bytes.
  ASSERT_EQ(utf8ToUtf16le(path).size(), 80u);

  struct Case {
    bool autoCollation;
    int64_t manualId;
  };
  // One case with auto collation, so no id field is written; the other has a manual id of -3,
  // stored as its 64-bit two's complement.
  for (const Case& c : {Case{true, 77}, Case{false, -3}}) {
    SCOPED_TRACE(c.autoCollation);
    SnapshotHeader header = headerFor(path);
    header.advanced = true;
    header.autoCollation = c.autoCollation;
    header.manualCollationId = c.manualId;
    header.sql2000 = false;
    header.showDeleted = true;
    header.showAdvancedDeleted = false;

    Bytes expected;
    // The path length in bytes, then the UTF-16LE path.
    append(expected, 80, 4);
    std::string units = utf8ToUtf16le(path);
    expected.insert(expected.end(), units.begin(), units.end());
    // The advanced flag, then the auto collation flag.
    append(expected, 1, 1);
    append(expected, c.autoCollation, 1);
    // With "Auto detect" the SQL 2000 byte follows at once: no collation id field.
    if (!c.autoCollation) append(expected, static_cast<uint64_t>(c.manualId), 8);
    // The sql2000, showDeleted and showAdvancedDeleted flags, in that order.
    append(expected, 0, 1);
    append(expected, 1, 1);
    append(expected, 0, 1);
    append(expected, 1, 8);  // system page map: object 99 at position 0, type 15
    // The object id, then the count of its pages.
    append(expected, 99, 4); append(expected, 1, 4);
    // File id 1 in 16 bits, then the page number and the page type in 32 bits each.
    append(expected, 1, 2); append(expected, 0, 4); append(expected, 15, 4);
    append(expected, 1, 8);  // data page map: object 500 at position 1
    append(expected, 500, 4); append(expected, 1, 4);
    append(expected, 1, 2); append(expected, 1, 4); append(expected, 1, 4);
    append(expected, 0, 8);  // no IAM pages
    // After the maps come an eight-byte marker, a count of 2 and one 16-bit id per page entry in
    // map order: 0 for the system page and 256 for the data page.
    for (char c : std::string("INDEXIDS")) expected.push_back(static_cast<uint8_t>(c));
    append(expected, 2, 8);
    append(expected, 0, 2); append(expected, 256, 2);

    // The saved file must equal these bytes exactly, so any change to a field's order or width
    // fails here.
    EXPECT_EQ(test::readWholeFile(save(*file, header)), expected);
  }
}

TEST_F(SnapshotFileTest, LoadingGivesBackTheMapsAndHeaderWithoutReadingEveryPage) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  auto scanned = open(database);
  SnapshotHeader header = headerFor(database);
  // Header values away from the defaults show that each field makes the round trip.
  header.autoCollation = false;
  header.manualCollationId = 52;
  header.sql2000 = true;
  header.showAdvancedDeleted = true;
  std::string snapshot = save(*scanned, header);

  std::string error;
  auto contents = readSnapshot(snapshot, false, error);
  ASSERT_TRUE(contents) << error;
  EXPECT_EQ(contents->header, header);
  EXPECT_TRUE(contents->maps.systemPages.empty());

  frame.clear();
  auto loaded = openFromSnapshot(database, snapshot);
  ASSERT_TRUE(loaded->opened());
  expectSameMaps(scanned->systemPageMap, loaded->systemPageMap);
  expectSameMaps(scanned->dataPageMap, loaded->dataPageMap);
  expectSameMaps(scanned->iamPageMap, loaded->iamPageMap);
  // The loaded maps count as a complete mapping.
  EXPECT_TRUE(loaded->primaryMapping.complete);

  std::vector<std::string> texts;
  for (const FrameCall& call : frame.callsOf(Kind::ProgressText)) texts.push_back(call.text);
  // The load shows exactly these four progress texts, in this order.
  EXPECT_EQ(texts, (std::vector<std::string>{"Checking for file corruption ...........",
                                             "Checking for file corruption is done...........",
                                             "Loading snapshot...please wait ......................",
                                             "Load snapshot finished..processing tables ......................"}));
}

TEST_F(SnapshotFileTest, SnapshotWithoutIndexIdsTakesThemFromThePageHeaders) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  auto scanned = open(database);
  Bytes bytes = test::readWholeFile(save(*scanned, headerFor(database)));
  // Cutting the file at the end of the maps drops the marker, the count and the ids, giving a
  // snapshot without index ids, which must still load.
  bytes.resize(mapsEndOf(bytes, *scanned));

  auto loaded = openFromSnapshot(database, dir.write("plain.MDFTVL", bytes));
  ASSERT_TRUE(loaded->opened());
  expectSameMaps(scanned->systemPageMap, loaded->systemPageMap);
  expectSameMaps(scanned->dataPageMap, loaded->dataPageMap);
  expectSameMaps(scanned->iamPageMap, loaded->iamPageMap);
}

TEST_F(SnapshotFileTest, OnlyThePrimaryFilesMappingIsSaved) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  auto scanned = open(database);
  // A copy of the data map as the mapping pass left it, before the extra entries.
  PageMap primaryData = scanned->dataPageMap;
  // Pages a secondary file adds after the mapping pass: mapped again by every scan.
  scanned->dataPageMap[500].push_back({3, 256, 0, 1});
  // An object that only the added pages hold.
  scanned->dataPageMap[900].push_back({3, 0, 1, 1});
  scanned->systemPageMap[7].push_back({3, 0, 2, 1});

  std::string snapshot = save(*scanned, headerFor(database));
  auto loaded = openFromSnapshot(database, snapshot);
  ASSERT_TRUE(loaded->opened());
  // The added entries are not saved, so object 900 is absent and object 500 has only its primary
  // pages.
  expectSameMaps(primaryData, loaded->dataPageMap);
  // Object 7 keeps only its one page from the primary file.
  EXPECT_EQ(loaded->systemPageMap.at(7).size(), 1u);
}

TEST_F(SnapshotFileTest, SavingIsRefusedWhereItWouldLoseOrDestroyData) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  Bytes original = test::readWholeFile(database);
  auto scanned = open(database);
  std::string error;

  // Saving over the database file itself is refused and leaves its bytes unchanged.
  EXPECT_FALSE(writeSnapshot(database, headerFor(database), *scanned, error));
  EXPECT_EQ(error, "The chosen file is a file of the database.");
  EXPECT_EQ(test::readWholeFile(database), original);

  // A folder that does not exist makes creation fail.
  EXPECT_FALSE(writeSnapshot(dir.path() + "/none/s.MDFTVL", headerFor(database), *scanned, error));
  EXPECT_NE(error.find("cannot be created"), std::string::npos) << error;

  // A failed save leaves the earlier snapshot whole and no partial file beside it.
  std::string kept = dir.write("kept.MDFTVL", {1, 2, 3});
  scanned->primaryMapping.complete = false;  // as after Stop during the mapping pass
  // A stopped mapping pass is refused, and the file already at the chosen path keeps its bytes.
  EXPECT_FALSE(writeSnapshot(kept, headerFor(database), *scanned, error));
  EXPECT_EQ(error, "The mapping of the database file was stopped before its end.");
  EXPECT_EQ(test::readWholeFile(kept), (Bytes{1, 2, 3}));
  // Only db.mdf and kept.MDFTVL are in the folder, so none of the three failed saves left a file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(SnapshotFileTest, SnapshotIsOnlyRead) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  std::string snapshot = save(*open(database), headerFor(database));
  Bytes before = test::readWholeFile(snapshot);
  // With the snapshot made read-only, loading still succeeds and leaves its bytes as saved.
  ASSERT_EQ(::chmod(snapshot.c_str(), 0444), 0);
  auto loaded = openFromSnapshot(database, snapshot);
  EXPECT_TRUE(loaded->opened());
  EXPECT_EQ(test::readWholeFile(snapshot), before);
}

TEST_F(SnapshotFileTest, EveryTruncationIsRefused) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  auto scanned = open(database);
  Bytes whole = test::readWholeFile(save(*scanned, headerFor(database)));
  size_t mapsEnd = mapsEndOf(whole, *scanned);  // a whole snapshot without index ids

  // Every shorter length from 0 up is tried; only the cut at the end of the maps is skipped, since
  // that is a valid snapshot without index ids.
  for (size_t length = 0; length < whole.size(); ++length) {
    if (length == mapsEnd) continue;
    SCOPED_TRACE(length);
    std::string error = loadError(database, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    EXPECT_EQ(error.rfind("Snapshot cannot be loaded: ", 0), 0u) << error;
  }
}

TEST_F(SnapshotFileTest, ForeignAndRandomFilesAreRefused) {
  std::string database = dir.write("db.mdf", databaseBytes(kPages));
  // The database file is no snapshot: its first four bytes, read as the path length, give 3841,
  // which is refused.
  EXPECT_EQ(loadError(database, test::readWholeFile(database)),
            "Snapshot cannot be loaded: a database path of 3841 bytes is not plausible.");
  // Likewise the first four bytes of a short text give a path length far beyond any plausible one.
  EXPECT_EQ(loadError(database, {'h', 'e', 'l', 'l', 'o', '\n'}),
            "Snapshot cannot be loaded: a database path of 1819043176 bytes is not plausible.");
  // An empty file ends before the four bytes of the path length.
  EXPECT_EQ(loadError(database, {}), "Snapshot cannot be loaded: the file ends inside the database path length.");

  // A fixed seed makes the 300 rounds the same on every run.
  std::mt19937 random(20240305);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 4095 bytes.
    Bytes noise(random() % 4096);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    // Half of them with a plausible header, so that the maps are what is refused.
    if (round % 2) {
      // Path length 4, the path "ab" in UTF-16LE, then five option bytes with auto collation 1 and
      // therefore no collation id.
      Bytes header = {4, 0, 0, 0, 'a', 0, 'b', 0, 0, 1, 0, 0, 0};
      noise.insert(noise.begin(), header.begin(), header.end());
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(loadError(database, noise).rfind("Snapshot cannot be loaded: ", 0), 0u);
  }
}

TEST_F(SnapshotFileTest, ImplausibleFieldsAreNamed) {
  // Three pages: a system page of object 99 at 0, then a data page and an IAM page of object 500,
  // index id 256, at 1 and 2.
  std::string database = dir.write("db.mdf", databaseBytes({{99, 15, 0}, {500, 1, 256}, {500, 10, 256}}));
  const std::string path = "/d.mdf";

  // Builds a snapshot of this database, letting one case change one part.
  struct Parts {
    // 12 bytes for the six UTF-16 units of /d.mdf.
    Bytes pathLength = {12, 0, 0, 0};
    // Advanced 0, auto collation 1, then sql2000, showDeleted and showAdvancedDeleted all 0.
    Bytes options = {0, 1, 0, 0, 0};
    // Each map is a 64-bit object count, then per object a 32-bit id and a 32-bit page count, and
    // per page a 16-bit file id, a 32-bit page number and a 32-bit type; here object 99 has page 0
    // of type 15.
    Bytes systemMap = {1, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 15, 0, 0, 0};
    // Object 500 (0x1F4) with its data page 1, of type 1.
    Bytes dataMap = {1, 0, 0, 0, 0, 0, 0, 0, 0xF4, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Object 500 with its IAM page 2, of type 10.
    Bytes iamMap = {1, 0, 0, 0, 0, 0, 0, 0, 0xF4, 1, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 10, 0, 0, 0};
    Bytes tail = {};
  };
  auto build = [&](const Parts& parts) {
    Bytes bytes = parts.pathLength;
    std::string units = utf8ToUtf16le(path);
    bytes.insert(bytes.end(), units.begin(), units.end());
    for (const Bytes* part : {&parts.options, &parts.systemMap, &parts.dataMap, &parts.iamMap, &parts.tail})
      bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
  };
  // The unchanged parts form a valid snapshot, so each case below fails only through its one
  // change.
  ASSERT_TRUE(openFromSnapshot(database, dir.write("good.MDFTVL", build(Parts{})))->opened());

  struct Case {
    std::string name;
    std::function<void(Parts&)> change;
    std::string reason;
  };
  // Worked values: setting byte 4 of the count to 1 makes it 2^32 + 1 = 4294967297; page 3 lies
  // past a three-page file; and the ids 0, 1, 256 in the last case give the data page id 1 where
  // its header holds 256.
  const Case cases[] = {
      {"odd path length", [](Parts& p) { p.pathLength[0] = 11; }, "a database path of 11 bytes is not plausible"},
      {"empty path", [](Parts& p) { p.pathLength[0] = 0; }, "a database path of 0 bytes is not plausible"},
      {"flag of 2", [](Parts& p) { p.options[3] = 2; }, "the show deleted flag is 2, not 0 or 1"},
      {"key count high half", [](Parts& p) { p.systemMap[4] = 1; }, "an object count of 4294967297 in the system page map is not plausible"},
      {"user object in the system map", [](Parts& p) { p.systemMap[8] = 101; },
       "the system page map holds object 101, which the mapping never puts there"},
      {"object 0 in the data map", [](Parts& p) { p.dataMap[8] = 0, p.dataMap[9] = 0; },
       "the data page map holds object 0, which the mapping never puts there"},
      {"no pages for a key", [](Parts& p) { p.dataMap[12] = 0; },
       "the data page map lists object 500 without pages"},
      {"more pages than the file holds", [](Parts& p) { p.dataMap[12] = 4; },
       "the file ends before the 4 pages of object 500 in the data page map"},
      {"more objects than the file holds", [](Parts& p) { p.iamMap[0] = 3; },
       "the file ends before the 3 objects of the IAM page map"},
      {"index page in the data map", [](Parts& p) { p.dataMap[22] = 2; }, "the data page map holds a page of type 2"},
      {"data page in the IAM map", [](Parts& p) { p.iamMap[22] = 1; }, "the IAM page map holds a page of type 1"},
      {"keys out of order",
       [](Parts& p) {
         // Object 500 followed by 499 (0x1F3), so the keys do not ascend.
         p.dataMap = {2, 0, 0, 0, 0, 0, 0, 0, 0xF4, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                      0xF3, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0};
       },
       "the object ids of the data page map are not in ascending order"},
      {"pages out of file order",
       [](Parts& p) {
         // Two entries for page 1 of object 500; equal page numbers are refused as not in file
         // order.
         p.dataMap = {1, 0, 0, 0, 0, 0, 0, 0, 0xF4, 1, 0, 0, 2, 0, 0, 0,
                      1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0};
       },
       "the pages of object 500 in the data page map are not in file order"},
      {"page beyond the file", [](Parts& p) { p.dataMap[18] = 3; },
       "page 3 of object 500 in the data page map lies beyond the end of the database file"},
      {"page of another owner", [](Parts& p) { p.iamMap[18] = 1; },
       "it does not match the database file (page 1 of object 500 in the IAM page map now reads as object 500, "
       "index id 256, type 1)"},
      {"trailing byte", [](Parts& p) { p.tail = {0}; }, "unknown bytes follow the page maps"},
      {"index ids of other maps",
       [](Parts& p) { p.tail = {'I', 'N', 'D', 'E', 'X', 'I', 'D', 'S', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; },
       "the index ids do not match the pages of the maps"},
      {"index ids cut short",
       [](Parts& p) { p.tail = {'I', 'N', 'D', 'E', 'X', 'I', 'D', 'S', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}; },
       "the file ends inside the index ids"},
      {"wrong index id",
       [](Parts& p) { p.tail = {'I', 'N', 'D', 'E', 'X', 'I', 'D', 'S', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}; },
       "it does not match the database file (page 1 of object 500 in the data page map now reads as object 500, "
       "index id 256, type 1)"},
  };
  // Each case starts from fresh parts and changes just one of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parts parts;
    c.change(parts);
    // Every reason carries the same prefix and ends with a full stop.
    EXPECT_EQ(loadError(database, build(parts)), "Snapshot cannot be loaded: " + c.reason + ".");
  }

  // A snapshot without system pages fails as a mapping without them does.
  Parts empty;
  // A system map with an object count of zero and nothing after it.
  empty.systemMap = {0, 0, 0, 0, 0, 0, 0, 0};
  // Such a snapshot gives the same kFileNotValid error as a mapping without system pages, not a
  // snapshot reason.
  EXPECT_EQ(loadError(database, build(empty)), kFileNotValid);
}

}  // namespace
}  // namespace orodorev
