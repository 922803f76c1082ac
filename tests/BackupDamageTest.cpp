// Damaged copies of backups: a flipped byte in a block or stream header, a page header
// that is not one, a cut file, a compressed record that does not decode or whose header
// is lost. Each costs only the pages it held, says so in a damage note, and every page
// still read is the page that was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "backup/BackupReader.h"
#include "backup/CompressedRecord.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "tests/BackupTestSupport.h"
#include "tests/TestFiles.h"

namespace orodorev::backup {
namespace {

using test::PageBytes;

constexpr int32_t kPages = 200;

struct Outcome {
  std::unique_ptr<BackupReader> reader;
  std::set<int32_t> lost;
  int64_t notedLoss = 0;
  std::string notes;
};

class DamagedBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pages = test::generatedPages(kPages);
    for (const PageBytes& page : pages) original[readI32(page.data() + 32)] = page;
  }

  std::vector<uint8_t> written(bool compressed, int64_t blockSize = 1024) {
    sample::BackupMediaOptions media;
    media.compressed = compressed;
    media.blockSize = blockSize;
    std::string path = dir.path() + "/whole.bak";
    test::writeBackup(path, media, sample::BackupSetOptions(), pages);
    return test::readWholeFile(path);
  }

  // Opens the damaged bytes; every page it holds must be the page written.
  Outcome open(const std::vector<uint8_t>& bytes) {
    Outcome outcome;
    outcome.reader = BackupReader::open({dir.write("damaged.bak", bytes)});
    if (!outcome.reader) return outcome;
    uint8_t page[kPageSize];
    for (const auto& [number, expected] : original) {
      if (!outcome.reader->readPage({1, number}, page)) {
        outcome.lost.insert(number);
        continue;
      }
      EXPECT_EQ(PageBytes(page, page + kPageSize), expected) << "page " << number << " read wrong";
    }
    for (const DamageNote& note : outcome.reader->damage()) {
      outcome.notedLoss += note.pagesLost;
      outcome.notes += note.what + "\n";
    }
    return outcome;
  }

  test::TempDir dir;
  std::vector<PageBytes> pages;
  std::map<int32_t, PageBytes> original;
};

int64_t findBlock(const std::vector<uint8_t>& bytes, const char* type) {
  for (size_t at = 0; at + 4 <= bytes.size(); at += 512)
    if (std::memcmp(bytes.data() + at, type, 4) == 0) return static_cast<int64_t>(at);
  return -1;
}

int64_t find(const std::vector<uint8_t>& bytes, const char* text, int64_t from) {
  auto it = std::search(bytes.begin() + from, bytes.end(), text, text + std::strlen(text));
  return it == bytes.end() ? -1 : it - bytes.begin();
}

struct HeaderFlip {
  const char* name;
  const char* block;
  const char* stream;  // a stream of the block to flip in, or nullptr for the block header
  int byte;
  const char* noted;
};

class HeaderFlipTest : public DamagedBackupTest, public ::testing::WithParamInterface<HeaderFlip> {};

// A flipped byte in a block's or a stream's header loses no page: the block's streams
// vouch for it, or a data stream's pages are taken by their own headers.
TEST_P(HeaderFlipTest, LosesNoPage) {
  std::vector<uint8_t> bytes = written(false);
  int64_t at = findBlock(bytes, GetParam().block);
  ASSERT_GE(at, 0);
  if (GetParam().stream) at = find(bytes, GetParam().stream, at);
  ASSERT_GE(at, 0);
  bytes[static_cast<size_t>(at + GetParam().byte)] ^= 0x5A;
  Outcome outcome = open(bytes);
  ASSERT_TRUE(outcome.reader);
  EXPECT_TRUE(outcome.lost.empty()) << outcome.lost.size() << " pages lost";
  EXPECT_NE(outcome.notes.find(GetParam().noted), std::string::npos) << outcome.notes;
  EXPECT_EQ(outcome.notedLoss, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFlipTest,
    ::testing::Values(HeaderFlip{"DataBlockSize", "MSDA", nullptr, 12, "header checksum fails"},
                      HeaderFlip{"DataBlockFirstStream", "MSDA", nullptr, 8, "header checksum fails"},
                      HeaderFlip{"SetBlock", "SSET", nullptr, 20, "header checksum fails"},
                      HeaderFlip{"DataStreamLength", "MSDA", "MQDA", 9, "unreadable data stream header"},
                      HeaderFlip{"LogStreamLength", "MSTL", "MQTL", 9, "unreadable stream header"}),
    [](const ::testing::TestParamInfo<HeaderFlip>& info) { return std::string(info.param.name); });

TEST_F(DamagedBackupTest, SlotWhoseHeaderIsNoPageLosesOnlyThatPage) {
  std::vector<uint8_t> bytes = written(false);
  // Whole extents are written, pages 4 and 5 as filler: slot 50 holds page 50.
  int64_t page50 = find(bytes, "MQDA", findBlock(bytes, "MSDA")) + 24 + 50 * kPageSize;
  ASSERT_EQ(readI32(bytes.data() + page50 + 32), 50);
  bytes[static_cast<size_t>(page50)] = 0x77;
  Outcome outcome = open(bytes);
  ASSERT_TRUE(outcome.reader);
  EXPECT_EQ(outcome.lost, std::set<int32_t>{50});
}

// A file cut inside its data stream keeps the pages before the cut; the note counts
// exactly the pages the stream declared but the file no longer holds.
TEST_F(DamagedBackupTest, CutFileKeepsThePagesBeforeTheCut) {
  for (int64_t blockSize : {1024, 4096}) {
    std::vector<uint8_t> bytes = written(false, blockSize);
    int64_t firstPage = find(bytes, "MQDA", findBlock(bytes, "MSDA")) + 24;
    bytes.resize(static_cast<size_t>(firstPage + 100 * kPageSize + kPageSize / 2));
    Outcome outcome = open(bytes);
    ASSERT_TRUE(outcome.reader);
    std::set<int32_t> expected;
    for (int32_t number = 100; number < kPages; ++number) expected.insert(number);
    EXPECT_EQ(outcome.lost, expected);
    EXPECT_EQ(outcome.notedLoss, kPages - 100);
    EXPECT_NE(outcome.notes.find("the file ends inside a data stream"), std::string::npos);
    EXPECT_FALSE(outcome.reader->sets()[0].complete);
  }
}

// The records of a compressed backup: the offsets of the chunks after the second
// descriptor record, which hold pages, extent by extent.
std::vector<int64_t> chunkOffsets(const std::vector<uint8_t>& bytes) {
  std::vector<int64_t> chunks;
  for (int64_t at = kCompressedFileHeaderSize; at + kChunkHeaderSize < static_cast<int64_t>(bytes.size());) {
    std::optional<RecordHeader> record = decodeRecordHeader(bytes.data() + at, static_cast<int64_t>(bytes.size()) - at);
    if (!record) {
      int64_t rawBlock = readU16(bytes.data() + at + 8);  // its size
      if (rawBlock == 0) break;
      at += rawBlock;
      continue;
    }
    if (record->kind == kChunkRecord && record->decodedSize == kLargestChunk) chunks.push_back(at);
    at += record->totalSize;
  }
  return chunks;
}

struct RecordDamage {
  const char* name;
  int byte;  // from the record's start
  uint8_t mask;
  const char* noted;
};

class RecordDamageTest : public DamagedBackupTest, public ::testing::WithParamInterface<RecordDamage> {};

// A compressed record that does not decode, or whose header is lost, costs the pages of
// its extent and no other.
TEST_P(RecordDamageTest, LosesOnlyItsExtent) {
  std::vector<uint8_t> bytes = written(true);
  std::vector<int64_t> chunks = chunkOffsets(bytes);
  ASSERT_GT(chunks.size(), 12u);
  bytes[static_cast<size_t>(chunks[10] + GetParam().byte)] ^= GetParam().mask;
  Outcome outcome = open(bytes);
  ASSERT_TRUE(outcome.reader);
  std::set<int32_t> extent;
  for (int32_t number = 80; number < 88; ++number) extent.insert(number);
  EXPECT_EQ(outcome.lost, extent);
  EXPECT_EQ(outcome.notedLoss, 8);
  EXPECT_NE(outcome.notes.find(GetParam().noted), std::string::npos) << outcome.notes;
}

INSTANTIATE_TEST_SUITE_P(Records, RecordDamageTest,
                         ::testing::Values(RecordDamage{"CodeTable", kChunkHeaderSize + 3, 0xFF, "does not decode"},
                                           RecordDamage{"Kind", 0, 0x40, "unreadable bytes where a compressed record"}),
                         [](const ::testing::TestParamInfo<RecordDamage>& info) { return std::string(info.param.name); });

// A byte flipped inside a chunk's coded bytes decodes to wrong bytes from there on; the
// pages after it fail their checksums and are left out, the ones before it stay.
TEST_F(DamagedBackupTest, CodedByteFlipLeavesOutOnlyThePagesItSpoils) {
  std::vector<uint8_t> bytes = written(true);
  std::vector<int64_t> chunks = chunkOffsets(bytes);
  ASSERT_GT(chunks.size(), 12u);
  int64_t stored = readU16(bytes.data() + chunks[10] + 2);
  bytes[static_cast<size_t>(chunks[10] + kChunkHeaderSize + kHuffmanTableSize + (stored - kHuffmanTableSize) / 2)] ^= 0x10;
  Outcome outcome = open(bytes);
  ASSERT_TRUE(outcome.reader);
  ASSERT_FALSE(outcome.lost.empty());
  EXPECT_GE(*outcome.lost.begin(), 80);
  EXPECT_LE(*outcome.lost.rbegin(), 87);
  EXPECT_EQ(outcome.notedLoss, static_cast<int64_t>(outcome.lost.size()));
}

// Real backups cut short and with a record that does not decode.
TEST(DamagedRealBackupTest, CutAndUndecodableCopiesKeepTheRest) {
  test::TempDir dir;
  std::vector<uint8_t> cut = test::readWholeFile(test::backupsDir() + "/v611_northwind_xandelima.bak");
  cut.resize(6656 + 200 * kPageSize);
  std::unique_ptr<BackupReader> cutReader = BackupReader::open({dir.write("cut.bak", cut)});
  ASSERT_TRUE(cutReader);
  EXPECT_TRUE(cutReader->holds({1, 9}));
  EXPECT_GT(cutReader->pageCount(1), 150);
  EXPECT_LT(cutReader->pageCount(1), 200);
  ASSERT_FALSE(cutReader->damage().empty());
  EXPECT_EQ(cutReader->damage().front().pagesLost, 416 - 200);

  std::vector<uint8_t> compressed = test::readWholeFile(test::backupsDir() + "/v852_tsqlv4_joeycheung_z.bak");
  std::unique_ptr<BackupReader> whole = BackupReader::open({test::backupsDir() + "/v852_tsqlv4_joeycheung_z.bak"});
  std::vector<int64_t> chunks = chunkOffsets(compressed);
  ASSERT_GT(chunks.size(), 40u);
  compressed[static_cast<size_t>(chunks[40] + kChunkHeaderSize + 3)] ^= 0xFF;
  std::unique_ptr<BackupReader> damaged = BackupReader::open({dir.write("record.bak", compressed)});
  ASSERT_TRUE(damaged && whole);
  int64_t lost = 0;
  uint8_t page[kPageSize], expected[kPageSize];
  whole->forEachPage([&](PageId id, const uint8_t* bytes) {
    std::memcpy(expected, bytes, kPageSize);
    if (damaged->readPage(id, page)) {
      EXPECT_EQ(std::memcmp(page, expected, kPageSize), 0) << id.text();
    } else {
      ++lost;
    }
    return true;
  });
  EXPECT_GT(lost, 0);
  EXPECT_LE(lost, 8);
  ASSERT_EQ(damaged->damage().size(), 1u);
  EXPECT_EQ(damaged->damage().front().offset, chunks[40] + kChunkHeaderSize);
}

}  // namespace
}  // namespace orodorev::backup
