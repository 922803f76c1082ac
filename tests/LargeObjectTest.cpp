/*
 * Builds small database files in memory, with text records for small roots, data records, large
 * roots and Internal nodes, then reads them back through text pointers, root pointers, walks,
 * streaming and direct structure reads. The byte builders write little-endian fields and nest:
 * each structure body goes inside textRecord, and records are placed on pages by the
 * LargeObjectTest fixture. The fixture creates its file on the first call to file(), so every put
 * and putRawPage must happen before any read in a test. The tests cover displaced pages, damaged
 * links, cycles, depth and byte budgets, random damage and code page choice.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationState.h"
#include "app/DecodeOptions.h"
#include "app/Text.h"
#include "rows/LargeObjectPage.h"
#include "rows/LargeObjectPointers.h"
#include "rows/LargeObjectReader.h"
#include "rows/LargeValues.h"
#include "rows/LargeObjectStructures.h"
#include "rows/LargeObjectText.h"
#include "rows/LargeObjectWalk.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

using Bytes = std::vector<uint8_t>;

// Object id stamped on every text page the fixture builds.
constexpr int32_t kTextObject = 77;
// Blob id of the value under test; the tests also pass it as a text pointer's timestamp, because a
// pointer only reaches records whose blob id equals that timestamp (see the kOtherBlob case in
// TextPointerThatCannotBeFollowedGivesEmptyText).
constexpr uint64_t kBlob = 0x0000123400000000;
constexpr uint64_t kOtherBlob = 0x0000567800000000;

// Low byte first, so every multi-byte field these builders write is little-endian.
void append16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void append32(Bytes& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}
// Lower 32 bits first, which keeps the whole 64-bit value little-endian.
void append64(Bytes& out, uint64_t value) {
  append32(out, static_cast<uint32_t>(value));
  append32(out, static_cast<uint32_t>(value >> 32));
}

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }
// One UTF-16LE unit per char16_t: u"abc" becomes 61 00 62 00 63 00.
Bytes utf16(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) append16(bytes, unit);
  return bytes;
}
// A counting run that wraps past 0xFF: repeated(0xFE, 4) gives FE FF 00 01, so pieces built from
// different starting bytes can be told apart.
Bytes repeated(uint8_t first, size_t count) {
  Bytes bytes(count);
  for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(first + k);
  return bytes;
}
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Status A 0x08 (record type 4) | status B | end offset | blob id | type | body
Bytes textRecord(uint64_t blobId, uint16_t type, const Bytes& body) {
  // The end offset counts the 4 status and offset bytes, the kLobHeaderSize header and the body,
  // so it equals the record's full length: "abc" gives 4 + 10 + 3 = 17, as
  // TextRecordSplitsHeaderAndData expects.
  Bytes record = {0x08, 0};
  append16(record, static_cast<uint16_t>(4 + kLobHeaderSize + body.size()));
  append64(record, blobId);
  append16(record, type);
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// A negative declaredLength stores the true data size; any other value is written as is, so a test
// can claim more bytes than the record holds.
Bytes smallRoot(uint64_t blobId, const Bytes& data, int declaredLength = -1) {
  Bytes body;
  // Small root body: u16 length, four zero bytes, then the data itself.
  append16(body, static_cast<uint16_t>(declaredLength < 0 ? data.size() : declaredLength));
  append32(body, 0);
  body.insert(body.end(), data.begin(), data.end());
  return textRecord(blobId, kSmallRootType, body);
}

Bytes dataRecord(uint64_t blobId, const Bytes& data) { return textRecord(blobId, kDataType, data); }

struct Link {
  uint32_t offset;
  RecordAddress at;
};

// Large root body: u16 5 (read back as maxLinks), u16 link count, u16 level, u32 1, then 12-byte
// links of end offset, page number, file id and slot; curLinks below zero writes the true link
// count, and type can be set to 4, 5 or another value.
Bytes largeRoot(uint64_t blobId, const std::vector<Link>& links, uint16_t level = 0,
                int curLinks = -1, uint16_t type = 5) {
  Bytes body;
  append16(body, 5);
  append16(body, static_cast<uint16_t>(curLinks < 0 ? links.size() : curLinks));
  append16(body, level);
  append32(body, 1);
  for (const Link& link : links) {
    append32(body, link.offset);
    append32(body, static_cast<uint32_t>(link.at.page.pageNumber));
    append16(body, static_cast<uint16_t>(link.at.page.fileId));
    append16(body, link.at.slot);
  }
  return textRecord(blobId, type, body);
}

// Internal node body: u16 501, u16 link count, u16 level, then 16-byte links that carry four zero
// bytes between the end offset and the page number.
Bytes internalNode(uint64_t blobId, const std::vector<Link>& links, uint16_t level = 0,
                   int curLinks = -1) {
  Bytes body;
  append16(body, 501);
  append16(body, static_cast<uint16_t>(curLinks < 0 ? links.size() : curLinks));
  append16(body, level);
  for (const Link& link : links) {
    append32(body, link.offset);
    append32(body, 0);
    append32(body, static_cast<uint32_t>(link.at.page.pageNumber));
    append16(body, static_cast<uint16_t>(link.at.page.fileId));
    append16(body, link.at.slot);
  }
  return textRecord(blobId, kInternalType, body);
}

// A text pointer is exactly 16 bytes; one byte fewer is no longer taken for a text pointer
// (TextPointerFieldsAreDecoded).
Bytes textPointerBytes(uint64_t timestamp, RecordAddress at) {
  Bytes bytes;
  append64(bytes, timestamp);
  append32(bytes, static_cast<uint32_t>(at.page.pageNumber));
  append16(bytes, static_cast<uint16_t>(at.page.fileId));
  append16(bytes, at.slot);
  return bytes;
}

// Root pointer: type byte, three zero bytes, u32 1, u32 0x1234, then 12-byte links laid out as in
// a large root; that 12-byte head is the least parseRootPointer accepts.
Bytes rootPointerBytes(uint8_t type, const std::vector<Link>& links) {
  Bytes bytes = {type, 0, 0, 0};
  append32(bytes, 1);
  append32(bytes, 0x1234);
  for (const Link& link : links) {
    append32(bytes, link.offset);
    append32(bytes, static_cast<uint32_t>(link.at.page.pageNumber));
    append16(bytes, static_cast<uint16_t>(link.at.page.fileId));
    append16(bytes, link.at.slot);
  }
  return bytes;
}

ByteView view(const Bytes& bytes) { return ByteView(bytes.data(), static_cast<int64_t>(bytes.size())); }

// A small database file whose pages from 10 on are text pages holding the records put
// there, one slot per record in the order they were put.
class LargeObjectTest : public ::testing::Test {
 protected:
  // Page positions 10 and up carry text pages; the random tests also aim links up to position 47,
  // past this file's end.
  static constexpr int kPageCount = 40;

  void SetUp() override { resetApplicationState(); }
  void TearDown() override { resetApplicationState(); }

  // The address is file 1, the given page and the next free slot, so the first record put on page
  // 11 is at slot 0 (RootPointingAtItselfEnds relies on this).
  RecordAddress put(int32_t page, const Bytes& record) {
    auto& records = pages_[page];
    records.push_back(record);
    return {{1, page}, static_cast<uint16_t>(records.size() - 1)};
  }

  // Replaces the page at a position with these bytes.
  void putRawPage(int32_t position, const Bytes& page) { rawPages_[position] = page; }

  // Records are packed one after another from kPageHeaderSize and each slot holds its record's
  // start; pageType 3 is the text page type these tests use, while
  // ChildOnAPageThatIsNoTextPageIsNotTaken builds a page of type 1.
  Bytes textPage(int32_t position, const std::vector<Bytes>& records, uint8_t pageType = 3) {
    Bytes page = test::makePage(kTextObject, pageType, position);
    std::vector<uint16_t> slots;
    size_t offset = kPageHeaderSize;
    for (const Bytes& record : records) {
      test::putBytes(page, offset, record);
      slots.push_back(static_cast<uint16_t>(offset));
      offset += record.size();
    }
    test::setSlots(page, slots);
    return page;
  }

  // Builds and writes the file only once: records put or pages replaced after the first call are
  // never seen by the reader.
  const DatabaseFile& file() {
    if (file_) return *file_;
    Bytes bytes = test::makeDatabaseBytes(kPageCount);
    auto place = [&](int32_t position, const Bytes& page) {
      std::copy(page.begin(), page.end(), bytes.begin() + position * kPageSize);
    };
    // Raw pages are copied after the built text pages, so a raw page at the same position replaces
    // them.
    for (const auto& [position, records] : pages_) place(position, textPage(position, records));
    for (const auto& [position, page] : rawPages_) place(position, page);
    file_ = std::make_unique<DatabaseFile>(dir_.write("lob.mdf", bytes), false, nullptr);
    return *file_;
  }

  // The EXPECT fails the test when the 16 bytes do not parse; a value that reads as absent comes
  // back as "<stored NULL>", so tests can tell NULL apart from an empty string.
  std::string viaTextPointer(uint64_t timestamp, RecordAddress at, LobFlags flags = {},
                             std::vector<XmlChunk>* chunks = nullptr, LobLimits limits = {}) {
    Bytes bytes = textPointerBytes(timestamp, at);
    auto pointer = parseTextPointer(file(), view(bytes), flags);
    EXPECT_TRUE(pointer);
    if (!pointer) return "<no pointer>";
    return readTextPointer(*pointer, chunks, limits).value_or("<stored NULL>");
  }

  // Walks the structure at one address without a text pointer, which lets tests check
  // completeness, pieces and budgets directly.
  GatheredValue gather(RecordAddress at, LobLimits limits = {}) {
    LobWalk walk(file(), limits);
    walk.gatherAt(at);
    return walk.take();
  }

  std::map<int32_t, std::vector<Bytes>> pages_;
  std::map<int32_t, Bytes> rawPages_;
  test::TempDir dir_;
  std::unique_ptr<DatabaseFile> file_;
};

// --- Records and pages ---------------------------------------------------------------

TEST_F(LargeObjectTest, TextRecordSplitsHeaderAndData) {
  Bytes record = dataRecord(kBlob, ascii("abc"));
  // Setting the second status byte shows up as statusBFlag.
  record[1] = 1;
  TextRecord parsed(view(record), 0, static_cast<int32_t>(record.size()));
  EXPECT_FALSE(parsed.error);
  EXPECT_EQ(parsed.recordType, 4);
  EXPECT_TRUE(parsed.statusBFlag);
  EXPECT_EQ(parsed.endOffset, 17);
  EXPECT_EQ(parsed.blobId, kBlob);
  EXPECT_EQ(parsed.structureType, kDataType);
  // dataLength counts only the bytes after the 10-byte header, while the payload of 13 bytes keeps
  // the blob id and type.
  EXPECT_EQ(parsed.dataLength, 3);
  ASSERT_TRUE(parsed.payload);
  EXPECT_EQ(parsed.payload->size(), 13u);
}

TEST_F(LargeObjectTest, TextRecordShorterThanItsHeaderHasNoStructure) {
  // The end offset of 9 leaves five bytes after the status and offset, fewer than a structure
  // header, so the record has a payload but no structure type.
  Bytes record = {0x08, 0, 9, 0, 1, 2, 3, 4, 5};
  TextRecord parsed(view(record), 0, 9);
  ASSERT_TRUE(parsed.payload);
  EXPECT_EQ(parsed.structureType, kNoStructureType);
  EXPECT_EQ(parsed.dataLength, 5);
}

TEST_F(LargeObjectTest, TextRecordEndingOutsideItsWindowKeepsNoPayload) {
  Bytes record = dataRecord(kBlob, ascii("abcdef"));
  // A window one byte shorter than the record's own end offset drops the payload.
  TextRecord cut(view(record), 0, static_cast<int32_t>(record.size()) - 1);
  EXPECT_FALSE(cut.payload);
  // An end offset of 4 holds no bytes, and 2 lies before the header's end; neither keeps a
  // payload.
  Bytes empty = {0x08, 0, 4, 0};
  EXPECT_FALSE(TextRecord(view(empty), 0, 4).payload);
  Bytes backwards = {0x08, 0, 2, 0};
  EXPECT_FALSE(TextRecord(view(backwards), 0, 4).payload);
  EXPECT_TRUE(TextRecord(view(record), 4, 100).error);
}

TEST_F(LargeObjectTest, TextMixPageBuildsARecordPerSlotInsideTheRecordArea) {
  Bytes record = dataRecord(kBlob, ascii("xyz"));
  Bytes page = test::makePage(kTextObject, 3, 12);
  test::putBytes(page, 96, record);
  test::putBytes(page, 8170, record);  // runs into the slot array
  // Slots 0 and 95 give no record while 96 does, 8192 is the page end, 8170 runs into the slot
  // array, and 200 points at zero bytes; slot 6 does not exist.
  test::setSlots(page, {96, 0, 95, 8192, 8170, 200});
  TextMixPage parsed(page, nullptr);
  ASSERT_EQ(parsed.recordCount(), 6u);
  ASSERT_TRUE(parsed.record(0));
  EXPECT_EQ(parsed.record(0)->dataLength, 3);
  EXPECT_FALSE(parsed.record(1));
  EXPECT_FALSE(parsed.record(2));
  EXPECT_FALSE(parsed.record(3));
  ASSERT_TRUE(parsed.record(4));
  EXPECT_FALSE(parsed.record(4)->payload);
  ASSERT_TRUE(parsed.record(5));
  EXPECT_FALSE(parsed.record(5)->payload);  // zero bytes there: end offset 0
  EXPECT_FALSE(parsed.record(6));
}

TEST_F(LargeObjectTest, LoadTextPageReadsAPageCarryingItsOwnNumber) {
  put(12, dataRecord(kBlob, ascii("here")));
  auto page = loadTextPage(file(), {1, 12});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->header().thisPage.pageNumber, 12);
  // A page beyond the file and a file id the database lacks (3) both give no page.
  EXPECT_FALSE(loadTextPage(file(), {1, kPageCount + 5}));
  EXPECT_FALSE(loadTextPage(file(), {3, 12}));
}

TEST_F(LargeObjectTest, LoadTextPageFollowsADisplacedPage) {
  // The page that belongs at 20 sits at 18, and 20 holds the one that names 22.
  putRawPage(18, textPage(20, {dataRecord(kBlob, ascii("moved"))}));
  putRawPage(20, textPage(22, {dataRecord(kBlob, ascii("other"))}));
  auto page = loadTextPage(file(), {1, 20});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->header().thisPage.pageNumber, 20);
  ASSERT_TRUE(page->record(0));
  EXPECT_EQ(LobSData::decode(*page->record(0), &file())->ansiText(), "moved");
}

TEST_F(LargeObjectTest, LoadTextPageForOneSlotReadsOnlyThatRecordEvenWhenDisplaced) {
  std::vector<std::vector<uint8_t>> records = {dataRecord(kBlob, ascii("zero")), dataRecord(kBlob, ascii("one")),
                                               dataRecord(kBlob, ascii("two"))};
  putRawPage(18, textPage(20, records));
  putRawPage(20, textPage(22, records));
  // With a slot given, only that slot is parsed; recordCount still reports all three slots.
  auto page = loadTextPage(file(), {1, 20}, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->header().thisPage.pageNumber, 20);
  EXPECT_EQ(page->recordCount(), 3u);
  EXPECT_FALSE(page->record(0));
  ASSERT_TRUE(page->record(1));
  EXPECT_EQ(LobSData::decode(*page->record(1), &file())->ansiText(), "one");
  EXPECT_FALSE(page->record(2));
  // A slot past the page's records still returns the page, just with no record there.
  ASSERT_TRUE(loadTextPage(file(), {1, 20}, 7));
  EXPECT_FALSE(loadTextPage(file(), {1, 20}, 7)->record(7));
}

TEST_F(LargeObjectTest, LoadTextPageRefusesADisplacementThatDoesNotConfirm) {
  // Position 18 holds a default page naming itself, so the guess from 20 is not confirmed.
  putRawPage(20, textPage(22, {dataRecord(kBlob, ascii("other"))}));  // 18 names 18
  putRawPage(25, textPage(0, {dataRecord(kBlob, ascii("zeroed"))}));  // 2r - q = 50
  putRawPage(26, textPage(60, {dataRecord(kBlob, ascii("far"))}));    // 2r - q < 0
  EXPECT_FALSE(loadTextPage(file(), {1, 20}));
  EXPECT_FALSE(loadTextPage(file(), {1, 25}));
  EXPECT_FALSE(loadTextPage(file(), {1, 26}));
}

// --- Structures ----------------------------------------------------------------------

TEST_F(LargeObjectTest, StructuresDecodeTheirFields) {
  // A large root stored with type 4 still decodes as LargeRootYukon, and Internal::decode rejects
  // the same record.
  Bytes root = largeRoot(kBlob, {{100, {{1, 11}, 2}}, {300, {{1, 12}, 0}}}, 0, -1, 4);
  TextRecord rootRecord(view(root), 0, static_cast<int32_t>(root.size()));
  auto yukon = LargeRootYukon::decode(rootRecord, nullptr);
  ASSERT_TRUE(yukon);
  EXPECT_EQ(yukon->blobId(), kBlob);
  EXPECT_EQ(yukon->maxLinks, 5);
  EXPECT_EQ(yukon->curLinks, 2);
  ASSERT_EQ(yukon->links.size(), 2u);
  EXPECT_EQ(yukon->links[1].offset, 300u);
  EXPECT_EQ(yukon->links[1].page, (PageId{1, 12}));
  EXPECT_FALSE(Internal::decode(rootRecord, nullptr));

  Bytes node = internalNode(kBlob, {{8040, {{1, 13}, 4}}}, 1);
  TextRecord nodeRecord(view(node), 0, static_cast<int32_t>(node.size()));
  auto internal = Internal::decode(nodeRecord, nullptr);
  ASSERT_TRUE(internal);
  EXPECT_EQ(internal->level, 1);
  ASSERT_EQ(internal->links.size(), 1u);
  EXPECT_EQ(internal->links[0].page, (PageId{1, 13}));
  EXPECT_EQ(internal->links[0].slot, 4);
  // complete is set because the record holds as many links as its count claims.
  EXPECT_TRUE(internal->complete);
}

TEST_F(LargeObjectTest, DataRecordTextForms) {
  // The zero byte ends the ANSI text, so 'B' is dropped; 0xFC is converted to UTF-8 "ü".
  Bytes record = dataRecord(kBlob, {'A', 0xFC, 0, 'B'});
  TextRecord parsed(view(record), 0, static_cast<int32_t>(record.size()));
  auto leaf = LobSData::decode(parsed, nullptr);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->ansiText(), "A\xC3\xBC");
  // hexText's argument caps how many bytes are shown; a cap past the data shows all four.
  EXPECT_EQ(leaf->hexText(3), "41FC00");
  EXPECT_EQ(leaf->hexText(99), "41FC0042");
}

TEST_F(LargeObjectTest, NodeWhoseLinkCountReachesPastItsRecordKeepsWholeLinksOnly) {
  // The count claims 50 links, but only the two whole ones present are kept, and complete is
  // false.
  Bytes node = internalNode(kBlob, {{10, {{1, 11}, 0}}, {20, {{1, 11}, 1}}}, 0, 50);
  TextRecord parsed(view(node), 0, static_cast<int32_t>(node.size()));
  auto internal = Internal::decode(parsed, nullptr);
  ASSERT_TRUE(internal);
  EXPECT_EQ(internal->links.size(), 2u);
  EXPECT_FALSE(internal->complete);
}

// --- Text pointers -------------------------------------------------------------------

TEST_F(LargeObjectTest, TextPointerToSmallRootGivesItsText) {
  // Without a collation the code page is 1252 (see CodePageChoice), so 0xFC becomes the two UTF-8
  // bytes C3 BC.
  RecordAddress at = put(11, smallRoot(kBlob, {'M', 0xFC, 'n', 'c', 'h', 'e', 'n'}));
  EXPECT_EQ(viaTextPointer(kBlob, at), "M\xC3\xBCnchen");
}

TEST_F(LargeObjectTest, TextPointerFieldsAreDecoded) {
  Bytes bytes = textPointerBytes(0x0000007000000000, {{1, 92}, 3});
  auto pointer = parseTextPointer(file(), view(bytes), {true, false, false});
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->timestamp, 0x0000007000000000u);
  EXPECT_EQ(pointer->storedTimestamp, 0u);
  EXPECT_EQ(pointer->page, (PageId{1, 92}));
  EXPECT_EQ(pointer->slot, 3);
  EXPECT_TRUE(pointer->flags.binary);
  // Changing the first byte of the timestamp makes the same bytes fail to parse with default
  // flags.
  bytes[0] = 2;
  EXPECT_FALSE(parseTextPointer(file(), view(bytes), {}));
  bytes.pop_back();
  EXPECT_FALSE(isTextPointer(view(bytes)));
}

TEST_F(LargeObjectTest, TextPointerThatCannotBeFollowedGivesEmptyText) {
  RecordAddress at = put(11, smallRoot(kBlob, ascii("abc")));
  // Each unfollowable case gives an empty string rather than "<stored NULL>".
  EXPECT_EQ(viaTextPointer(kBlob, {at.page, 5}), "");                // slot beyond the page
  EXPECT_EQ(viaTextPointer(kBlob, {{1, kPageCount + 3}, 0}), "");    // page beyond the file
  EXPECT_EQ(viaTextPointer(kBlob, {{1, 5}, 0}), "");                 // a page without text
  EXPECT_EQ(viaTextPointer(kOtherBlob, at), "");                      // another value's record
}

// A root of no bytes is an empty value, text or binary alike; a root of type 8 stands
// for NULL; a record that is no structure of a value gives nothing readable.
TEST_F(LargeObjectTest, TextPointerToEmptyNullAndUnreadableRoots) {
  constexpr uint64_t kThirdBlob = 0x00009ABC00000000;
  RecordAddress empty = put(11, smallRoot(kBlob, {}));
  // A NULL root needs no length; 70 zero bytes only give the record some body.
  RecordAddress null = put(11, textRecord(kOtherBlob, kNullRootType, Bytes(70, 0)));
  RecordAddress unknown = put(11, textRecord(kThirdBlob, 7, Bytes(70, 0)));
  EXPECT_EQ(viaTextPointer(kBlob, empty), "");
  EXPECT_EQ(viaTextPointer(kBlob, empty, {true, false, false}), "");
  EXPECT_EQ(viaTextPointer(kOtherBlob, null), "<stored NULL>");
  // A single space is what the reader returns for a record it could not read, which keeps it apart
  // from the empty string of an empty value.
  EXPECT_EQ(viaTextPointer(kThirdBlob, unknown), " ");
}

TEST_F(LargeObjectTest, SmallRootOfUtf16LatinTextIsReadAsUtf16) {
  // No ntext flag is set; the bytes alternate with zero, so they are still read as UTF-16.
  RecordAddress at = put(11, smallRoot(kBlob, utf16(u"abc")));
  EXPECT_EQ(viaTextPointer(kBlob, at), "abc");
}

// Narrowing UTF-16 by dropping every high byte turns U+03A9 into 0xA9, shown as "©".
TEST_F(LargeObjectTest, NtextSmallRootKeepsCharactersBeyondLatin1) {
  RecordAddress at = put(11, smallRoot(kBlob, utf16(u"\u03A9mega")));
  EXPECT_EQ(viaTextPointer(kBlob, at, {false, false, true}), "\xCE\xA9mega");
}

// An image of four bytes, two of them zero, must not be narrowed like UTF-16 text.
TEST_F(LargeObjectTest, BinarySmallRootWithHalfZeroBytesKeepsEveryByte) {
  // The binary flag alone decides: the bytes come out as upper-case hex even though every second
  // byte is zero.
  RecordAddress at = put(11, smallRoot(kBlob, {0x01, 0x00, 0x02, 0x00}));
  EXPECT_EQ(viaTextPointer(kBlob, at, {true, false, false}), "01000200");
}

TEST_F(LargeObjectTest, SmallRootWhoseLengthReachesPastItsRecordGivesNothing) {
  // The stored length of 200 is more than the five bytes present, so neither the text nor the walk
  // accepts the root.
  RecordAddress at = put(11, smallRoot(kBlob, ascii("short"), 200));
  EXPECT_EQ(viaTextPointer(kBlob, at), " ");
  EXPECT_FALSE(gather(at).complete);
}

// --- Large roots ---------------------------------------------------------------------

// Three data records on two pages under one root.
class LargeRootTest : public LargeObjectTest {
 protected:
  // Each link's offset is the running end of the value: pieces of 3000, 3000 and 1500 bytes give
  // offsets 3000, 6000 and 7500. Pieces alternate between pages 12 and 13 and the root sits on
  // page 11.
  RecordAddress rootOver(const std::vector<Bytes>& pieces, uint16_t type = 5) {
    std::vector<Link> links;
    uint32_t end = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      end += static_cast<uint32_t>(pieces[k].size());
      links.push_back({end, put(static_cast<int32_t>(12 + k % 2), dataRecord(kBlob, pieces[k]))});
    }
    return put(11, largeRoot(kBlob, links, 0, -1, type));
  }
};

// Cutting hex text to the children's byte counts would keep half of the digits.
TEST_F(LargeRootTest, BinaryValueKeepsEveryByte) {
  Bytes a = repeated(0x00, 3000), b = repeated(0x40, 3000), c = repeated(0x80, 1500);
  RecordAddress root = rootOver({a, b, c});
  std::string expected = upperHex(concat({a, b, c}));
  EXPECT_EQ(viaTextPointer(kBlob, root, {true, false, false}), expected);
  // 7500 bytes give two hex digits each: 15000 characters.
  EXPECT_EQ(expected.size(), 15000u);
}

TEST_F(LargeRootTest, BinaryValueUnderASingleChildKeepsEveryByte) {
  Bytes a = repeated(0x10, 643);
  EXPECT_EQ(viaTextPointer(kBlob, rootOver({a}, 4), {true, false, false}), upperHex(a));
}

// In UTF-8 "ü" takes two bytes; a cut at the stored byte count would drop the end.
TEST_F(LargeRootTest, CodePageTextKeepsItsLastCharacters) {
  // The seven stored bytes become ten UTF-8 bytes, so the output must be longer than the links'
  // last offset.
  RecordAddress root = rootOver({{'G', 'r', 0xFC}, {0xDF, 'e', ' ', 0xE0}});
  EXPECT_EQ(viaTextPointer(kBlob, root), "Gr\xC3\xBC\xC3\x9F" "e \xC3\xA0");
}

// A UTF-16 unit and a double-byte character split between two data records.
TEST_F(LargeRootTest, CharactersSplitBetweenDataRecordsAreJoined) {
  Bytes ntext = utf16(u"\u03A9 and \u00E9");
  // The 16 bytes are cut after byte 3, splitting the space's UTF-16 unit between the two records.
  Bytes head(ntext.begin(), ntext.begin() + 3), tail(ntext.begin() + 3, ntext.end());
  RecordAddress root = rootOver({head, tail});
  EXPECT_EQ(viaTextPointer(kBlob, root, {false, false, true}), "\xCE\xA9 and \xC3\xA9");
}

TEST_F(LargeRootTest, DoubleByteCharacterSplitBetweenDataRecordsIsJoined) {
  // A found collation with code page 932 makes the reader decode double-byte text; the lead byte
  // 0x96 ends the first record and its trail byte 0x7B starts the second.
  appState().collationFound = true;
  appState().currentCodePage = 932;
  RecordAddress root = rootOver({{0x93, 0xFA, 0x96}, {0x7B}});  // 日本 in Shift-JIS
  EXPECT_EQ(viaTextPointer(kBlob, root), "\xE6\x97\xA5\xE6\x9C\xAC");
}

// The final piece of a value may hold fewer bytes than a structure header.
TEST_F(LargeRootTest, ShortLastDataRecordIsKept) {
  RecordAddress root = rootOver({ascii("first part, "), ascii("end")});
  EXPECT_EQ(viaTextPointer(kBlob, root), "first part, end");
}

TEST_F(LargeRootTest, MissingChildIsSkippedAndTheOthersKept) {
  RecordAddress a = put(12, dataRecord(kBlob, ascii("one ")));
  RecordAddress c = put(12, dataRecord(kBlob, ascii("three")));
  // Slot 9 on page 12 does not exist (only slots 0 and 1 were put), so that link is skipped while
  // the root keeps reading the next one.
  RecordAddress root = put(11, largeRoot(kBlob, {{4, a}, {8, {{1, 12}, 9}}, {13, c}}));
  EXPECT_EQ(viaTextPointer(kBlob, root), "one three");
  EXPECT_FALSE(gather(root).complete);
}

TEST_F(LargeRootTest, ChildOfAnotherValueIsNotTaken) {
  RecordAddress mine = put(12, dataRecord(kBlob, ascii("mine")));
  RecordAddress foreign = put(12, dataRecord(kOtherBlob, ascii("theirs")));
  RecordAddress root = put(11, largeRoot(kBlob, {{4, mine}, {10, foreign}}));
  EXPECT_EQ(viaTextPointer(kBlob, root), "mine");
}

TEST_F(LargeRootTest, ChildOnAPageThatIsNoTextPageIsNotTaken) {
  Bytes dataPage = test::makePage(kTextObject, 1, 14);
  // The record is well formed and has the right blob id; only the page type differs.
  test::putBytes(dataPage, 96, dataRecord(kBlob, ascii("row bytes")));
  test::setSlots(dataPage, {96});
  putRawPage(14, dataPage);
  RecordAddress mine = put(12, dataRecord(kBlob, ascii("text")));
  RecordAddress root = put(11, largeRoot(kBlob, {{4, mine}, {13, {{1, 14}, 0}}}));
  EXPECT_EQ(viaTextPointer(kBlob, root), "text");
}

// Levels: root (level 1) -> Internal -> data records. Cutting to the children's data
// lengths would cut this value to the Internal record's own length.
TEST_F(LargeRootTest, InternalLevelIsWalkedInOrder) {
  std::string expected;
  std::vector<Link> leaves;
  // Four 40-byte pieces give leaf offsets 40, 80, 120 and 160; the root's single link ends at 160
  // and points at the Internal node.
  for (int k = 0; k < 4; ++k) {
    std::string piece = std::string(40, static_cast<char>('a' + k));
    expected += piece;
    RecordAddress leaf = put(13 + k % 2, dataRecord(kBlob, ascii(piece)));
    leaves.push_back({static_cast<uint32_t>(expected.size()), leaf});
  }
  RecordAddress node = put(12, internalNode(kBlob, leaves));
  RecordAddress root = put(11, largeRoot(kBlob, {{static_cast<uint32_t>(expected.size()), node}}, 1));
  EXPECT_EQ(viaTextPointer(kBlob, root), expected);
  GatheredValue value = gather(root);
  EXPECT_TRUE(value.complete);
  // Each data record is one piece; the Internal node adds none.
  EXPECT_EQ(value.pieces.size(), 4u);
}

TEST_F(LargeRootTest, InternalNodeStopsAtItsFirstUnreachableChild) {
  RecordAddress a = put(13, dataRecord(kBlob, ascii("kept ")));
  RecordAddress c = put(13, dataRecord(kBlob, ascii("lost")));
  // Unlike a root, which skips a missing child (MissingChildIsSkippedAndTheOthersKept), the node
  // stops at the link past the file, so "lost" is never read.
  RecordAddress node = put(12, internalNode(kBlob, {{5, a}, {9, {{1, kPageCount + 1}, 0}}, {13, c}}));
  RecordAddress root = put(11, largeRoot(kBlob, {{13, node}}, 1));
  EXPECT_EQ(viaTextPointer(kBlob, root), "kept ");
}

TEST_F(LargeRootTest, InternalNodeWithTooManyLinksFollowsThoseItHolds) {
  RecordAddress a = put(13, dataRecord(kBlob, ascii("alpha ")));
  RecordAddress b = put(13, dataRecord(kBlob, ascii("beta")));
  // The node claims 400 links and holds two; both are followed, but the value is marked
  // incomplete.
  RecordAddress node = put(12, internalNode(kBlob, {{6, a}, {10, b}}, 0, 400));
  RecordAddress root = put(11, largeRoot(kBlob, {{10, node}}, 1));
  EXPECT_EQ(viaTextPointer(kBlob, root), "alpha beta");
  EXPECT_FALSE(gather(root).complete);
}

TEST_F(LargeRootTest, RootWithTooManyLinksFollowsThoseItHolds) {
  RecordAddress a = put(12, dataRecord(kBlob, ascii("only")));
  RecordAddress root = put(11, largeRoot(kBlob, {{4, a}}, 0, 60));
  EXPECT_EQ(viaTextPointer(kBlob, root), "only");
}

// --- Damaged structures ------------------------------------------------------------

TEST_F(LargeRootTest, RootPointingAtItselfEnds) {
  RecordAddress self{{1, 11}, 0};
  // Both links lead back to the root itself; the walk ends, gathers nothing readable and reports
  // incomplete.
  put(11, largeRoot(kBlob, {{10, self}, {20, self}}));
  EXPECT_EQ(viaTextPointer(kBlob, self), " ");
  EXPECT_FALSE(gather(self).complete);
}

TEST_F(LargeRootTest, InternalNodesPointingAtEachOtherEnd) {
  RecordAddress leaf = put(13, dataRecord(kBlob, ascii("once")));
  RecordAddress first{{1, 12}, 0}, second{{1, 12}, 1};
  // Slot 0 links the leaf and slot 1, and slot 1 links slot 0 and the leaf; the walk ends and the
  // leaf's text appears once.
  put(12, internalNode(kBlob, {{4, leaf}, {8, second}}));
  put(12, internalNode(kBlob, {{4, first}, {8, leaf}}));
  RecordAddress root = put(11, largeRoot(kBlob, {{8, first}}, 2));
  EXPECT_EQ(viaTextPointer(kBlob, root), "once");
}

TEST_F(LargeRootTest, SameDataRecordLinkedTwiceIsTakenOnce) {
  RecordAddress leaf = put(12, dataRecord(kBlob, ascii("twice?")));
  // Two links to the same record still yield its bytes once, not "twice?twice?".
  RecordAddress root = put(11, largeRoot(kBlob, {{6, leaf}, {12, leaf}}));
  EXPECT_EQ(viaTextPointer(kBlob, root), "twice?");
}

// A chain of Internal nodes, each with one link to the next, ending in data.
class DeepChainTest : public LargeRootTest {
 protected:
  // Each new Internal node links the previous one, cycling over pages 13 to 15; the root's level
  // equals the number of nodes.
  RecordAddress chain(int levels) {
    RecordAddress next = put(12, dataRecord(kBlob, ascii("bottom")));
    for (int k = 0; k < levels; ++k) next = put(13 + k % 3, internalNode(kBlob, {{6, next}}));
    return put(11, largeRoot(kBlob, {{6, next}}, static_cast<uint16_t>(levels)));
  }
};

TEST_F(DeepChainTest, ChainWithinTheDepthLimitIsWalked) {
  EXPECT_EQ(viaTextPointer(kBlob, chain(5)), "bottom");
}

TEST_F(DeepChainTest, ChainBeyondTheDepthLimitStops) {
  RecordAddress root = chain(20);
  // chain(5) passes with default limits but chain(20) does not; the walk yields no pieces at all
  // rather than a partial value.
  EXPECT_EQ(viaTextPointer(kBlob, root), " ");
  GatheredValue value = gather(root);
  EXPECT_FALSE(value.complete);
  EXPECT_TRUE(value.pieces.empty());
  LobLimits deep;
  deep.maxDepth = 21;
  // Raising maxDepth to 21 lets the same 20-node chain reach its data.
  EXPECT_EQ(viaTextPointer(kBlob, root, {}, nullptr, deep), "bottom");
}

TEST_F(LargeRootTest, ByteBudgetCutsTheValueAtTheLimitWithAMarker) {
  // With a 130-byte budget: 60 + 60 bytes fit whole and the third piece is trimmed to 10 bytes.
  RecordAddress root = rootOver({Bytes(60, 'a'), Bytes(60, 'b'), Bytes(60, 'c')});
  LobLimits small;
  small.maxValueBytes = 130;
  LobWalk walk(file(), small);
  walk.gatherAt(root);
  GatheredValue value = walk.take();
  EXPECT_EQ(value.size, 130);
  ASSERT_EQ(value.pieces.size(), 3u);
  EXPECT_EQ(value.pieces[2], Bytes(10, 'c'));
  EXPECT_FALSE(value.complete);
  EXPECT_TRUE(value.cut);
  // Text reading appends kValueCutMarker after the 130 kept bytes.
  EXPECT_EQ(viaTextPointer(kBlob, root, {}, nullptr, small),
            std::string(60, 'a') + std::string(60, 'b') + std::string(10, 'c') + kValueCutMarker);
}

// Three data records of 7000 bytes: more than a list cell shows.
TEST_F(LargeRootTest, ListingCutsALargeValueWhileStreamingGivesItWhole) {
  std::vector<Bytes> pieces = {Bytes(7000, 'a'), Bytes(7000, 'b'), Bytes(7000, 'c')};
  std::vector<Link> links;
  Bytes whole;
  for (size_t k = 0; k < pieces.size(); ++k) {
    whole.insert(whole.end(), pieces[k].begin(), pieces[k].end());
    // Pieces go to pages 20, 21 and 22, one data record per page; offsets are 7000, 14000 and
    // 21000.
    links.push_back({static_cast<uint32_t>(whole.size()), put(static_cast<int32_t>(20 + k), dataRecord(kBlob, pieces[k]))});
  }
  RecordAddress root = put(11, largeRoot(kBlob, links));
  Bytes pointer = textPointerBytes(kBlob, root);

  // In a listing the value is cut to kShownLargeValueBytes plus the marker; outside a listing the
  // same pointer gives all 21000 bytes.
  appState().listing = true;
  std::string shown = textPointerValue(file(), pointer, {}).value_or("");
  EXPECT_EQ(shown, std::string(whole.begin(), whole.begin() + kShownLargeValueBytes) + kValueCutMarker);
  appState().listing = false;
  EXPECT_EQ(textPointerValue(file(), pointer, {}), std::string(whole.begin(), whole.end()));

  appState().listing = true;
  Bytes streamed;
  size_t calls = 0;
  // Streaming ignores the listing cut and calls the sink once per data record.
  EXPECT_TRUE(streamLargeValue(file(), view(pointer), [&](std::span<const uint8_t> piece) {
    streamed.insert(streamed.end(), piece.begin(), piece.end());
    ++calls;
  }));
  EXPECT_EQ(streamed, whole);
  EXPECT_EQ(calls, 3u);
}

TEST_F(LargeRootTest, StreamingFollowsRootPointersAndReportsWhatIsMissing) {
  RecordAddress first = put(12, dataRecord(kBlob, ascii("first ")));
  RecordAddress second = put(11, dataRecord(kBlob, ascii("second")));
  std::string streamed;
  auto sink = [&](std::span<const uint8_t> piece) { streamed.append(piece.begin(), piece.end()); };
  Bytes root = rootPointerBytes(kInRowRootType, {{6, first}, {12, second}});
  EXPECT_TRUE(streamLargeValue(file(), view(root), sink));
  EXPECT_EQ(streamed, "first second");

  streamed.clear();
  // Page 35 is inside the file but holds no text page; the first piece is still delivered before
  // streaming reports failure.
  Bytes broken = rootPointerBytes(kInRowRootType, {{6, first}, {12, {{1, 35}, 0}}});
  EXPECT_FALSE(streamLargeValue(file(), view(broken), sink));
  EXPECT_EQ(streamed, "first ");
  // Three bytes are no pointer of any kind, so streaming fails.
  EXPECT_FALSE(streamLargeValue(file(), view(Bytes{1, 2, 3}), sink));
}

// A damaged value cannot be larger than the files that hold it: slots pointing at one
// record over and over stop at the file set's size.
TEST_F(LargeRootTest, ValueNeverGathersMoreThanTheFilesHold) {
  // Sixty links to distinct slots that all hold the same record.
  Bytes page = textPage(13, {dataRecord(kBlob, Bytes(7000, 'y'))});
  // Every slot points at the one record at kPageHeaderSize, so each of the 60 links finds a valid
  // 7000-byte piece in its own slot.
  std::vector<uint16_t> sameOffset(60, kPageHeaderSize);
  test::setSlots(page, sameOffset);
  putRawPage(13, page);
  std::vector<Link> repeated;
  for (uint16_t k = 0; k < 60; ++k) repeated.push_back({7000u * (k + 1u), {{1, 13}, k}});
  RecordAddress root = put(11, largeRoot(kBlob, repeated));
  GatheredValue value = gather(root);
  // Sixty pieces would be 420000 bytes; the walk stops at the file's size of kPageCount pages and
  // marks the value cut.
  EXPECT_EQ(value.size, static_cast<int64_t>(kPageCount) * kPageSize);
  EXPECT_TRUE(value.cut);
}

TEST_F(LargeRootTest, RecordBudgetStopsTheWalk) {
  RecordAddress root = rootOver({Bytes(10, 'a'), Bytes(10, 'b'), Bytes(10, 'c')});
  LobLimits few;
  // The root is read first and uses one of the three records, so only two of the three data
  // records are gathered.
  few.maxRecords = 3;
  GatheredValue value = gather(root, few);
  EXPECT_EQ(value.pieces.size(), 2u);
  EXPECT_FALSE(value.complete);
}

// --- Root pointers -------------------------------------------------------------------

TEST_F(LargeObjectTest, RowOverflowPointerGivesItsDataRecord) {
  RecordAddress at = put(11, dataRecord(kBlob, ascii("overflowed value")));
  // A row-overflow pointer's single link leads straight to the data record.
  Bytes pointer = rootPointerBytes(kRowOverflowPointerType, {{16, at}});
  EXPECT_EQ(readRootPointer(file(), view(pointer), {}, nullptr), "overflowed value");
}

TEST_F(LargeObjectTest, InRowRootJoinsItsLinksInOrder) {
  RecordAddress first = put(12, dataRecord(kBlob, ascii("first ")));
  RecordAddress second = put(11, dataRecord(kBlob, ascii("second")));
  Bytes pointer = rootPointerBytes(kInRowRootType, {{6, first}, {12, second}});
  EXPECT_EQ(readRootPointer(file(), view(pointer), {}, nullptr), "first second");
  Bytes binary = rootPointerBytes(kInRowRootType, {{6, first}, {12, second}});
  // With the binary flag the same joined bytes come out as hex.
  EXPECT_EQ(readRootPointer(file(), view(binary), {true, false, false}, nullptr),
            upperHex(ascii("first second")));
}

TEST_F(LargeObjectTest, RootPointerTakesOnlyWholeLinks) {
  RecordAddress at = put(11, dataRecord(kBlob, ascii("whole")));
  Bytes pointer = rootPointerBytes(kInRowRootType, {{5, at}});
  // Six trailing bytes are half of a 12-byte link and are ignored.
  pointer.insert(pointer.end(), {9, 0, 0, 0, 11, 0});  // half a link
  auto parsed = parseRootPointer(view(pointer));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->links.size(), 1u);
  EXPECT_EQ(readRootPointer(file(), view(pointer), {}, nullptr), "whole");
  // Eleven bytes are one short of the 12-byte root pointer head.
  Bytes header(11, 0);
  EXPECT_FALSE(parseRootPointer(view(header)));
}

TEST_F(LargeObjectTest, RootPointerSkipsEmptyLinksAndReadsFileIdsAbove1000AsThePrimaryFile) {
  RecordAddress at = put(11, dataRecord(kBlob, ascii("found")));
  RecordAddress odd{{1001, 11}, 0};
  // The offset-0 link is skipped; file id 1001 is read as file 1, so the second link reaches page
  // 11 slot 0.
  Bytes pointer = rootPointerBytes(kInRowRootType, {{0, at}, {5, odd}});
  EXPECT_EQ(readRootPointer(file(), view(pointer), {}, nullptr), "found");
}

// Variant header: base type, version, u16 maximum length for binary types; base type,
// version, u32 collation, u16 maximum length for character types.
TEST_F(LargeObjectTest, OverflowedVariantsAreReadByTheirBaseType) {
  // The first byte of each variant is its base type; varbinary has a four-byte header before its
  // 30 bytes, nvarchar eight before its UTF-16 text.
  Bytes varbinary = concat({{165, 1, 0x40, 0x1F}, repeated(0xA0, 30)});
  Bytes nvarchar = concat({{231, 1, 8, 0, 0, 0x34, 0x40, 0x1F}, utf16(u"variant text")});
  // A base type that is neither binary nor character gives an empty string.
  Bytes integer = {56, 1, 1, 0, 0, 0};
  RecordAddress a = put(11, dataRecord(kBlob, varbinary));
  RecordAddress b = put(11, dataRecord(kBlob, nvarchar));
  RecordAddress c = put(11, dataRecord(kBlob, integer));
  LobFlags variant{false, true, false};
  auto read = [&](RecordAddress at) {
    Bytes pointer = rootPointerBytes(kRowOverflowPointerType, {{1, at}});
    return readRootPointer(file(), view(pointer), variant, nullptr);
  };
  EXPECT_EQ(read(a), upperHex(repeated(0xA0, 30)));
  EXPECT_EQ(read(b), "variant text");
  EXPECT_EQ(read(c), "");
}

// --- Xml chunks ----------------------------------------------------------------------

TEST_F(LargeRootTest, XmlValueYieldsOneChunkPerDataRecord) {
  Bytes a = repeated(1, 50), b = repeated(100, 20);
  RecordAddress root = rootOver({a, b});
  std::vector<XmlChunk> chunks;
  // When chunks are asked for, the value is handed over as chunks and the text is the single
  // space.
  EXPECT_EQ(viaTextPointer(kBlob, root, {}, &chunks), " ");
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].length, 50);
  // Each chunk keeps its record's own bytes, here the 20 bytes starting at 100.
  EXPECT_EQ(Bytes(chunks[1].bytes.get(), chunks[1].bytes.get() + 20), b);
}

TEST_F(LargeObjectTest, XmlSmallRootYieldsOneChunkAndNoText) {
  // A root pointer to one data record yields one chunk and an empty string.
  RecordAddress at = put(11, dataRecord(kBlob, ascii("<a/>")));
  Bytes pointer = rootPointerBytes(kInRowRootType, {{4, at}});
  std::vector<XmlChunk> chunks;
  EXPECT_EQ(readRootPointer(file(), view(pointer), {}, &chunks), "");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].length, 4);
}

// --- Structures read directly ------------------------------------------------------

TEST_F(LargeRootTest, ReadStructureOfAHeldRecord) {
  RecordAddress root = rootOver({ascii("held "), ascii("root")});
  auto page = loadTextPage(file(), root.page);
  ASSERT_TRUE(page && page->record(root.slot));
  // Reading a root record directly follows its links just as a text pointer does.
  EXPECT_EQ(readStructure(*page->record(root.slot), file(), {}, nullptr), "held root");
  Bytes shortRecord = {0x08, 0, 9, 0, 'a', 'b', 'c', 'd', 'e'};
  TextRecord parsed(view(shortRecord), 0, 9);
  // A record too short for a structure header gives an empty string.
  EXPECT_EQ(readStructure(parsed, file(), {}, nullptr), "");
}

// --- Random damage -------------------------------------------------------------------

// Text pages full of structures whose links, counts, lengths and blob ids are drawn at
// random; every record is read from every kind of reference. Nothing may crash, hang or
// exceed the budgets.
class LargeObjectDamagedPages : public LargeObjectTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Draws from 0 to n − 1 using the seeded generator.
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  // Mostly a plausible count; now and then any count at all.
  int damagedCount(int limit) { return pick(3) == 0 ? pick(limit) : -1; }
  // A run of 0 to maxCount − 1 bytes starting at a random byte.
  Bytes someBytes(int maxCount) {
    return repeated(static_cast<uint8_t>(random_()), static_cast<size_t>(pick(maxCount)));
  }

  // Up to five links; one in eight draws a file id of 0, 1 or 2, pages run from 8 to 47 (past the
  // 40-page file) and slots from 0 to 6.
  std::vector<Link> randomLinks() {
    std::vector<Link> links(static_cast<size_t>(pick(6)));
    for (Link& link : links) {
      int16_t fileId = static_cast<int16_t>(pick(8) == 0 ? pick(3) : 1);
      RecordAddress at{{fileId, 8 + pick(kPageCount)}, static_cast<uint16_t>(pick(7))};
      link = {static_cast<uint32_t>(random_()), at};
    }
    return links;
  }

  Bytes randomRecord() {
    // One record in four carries the other value's blob id, so reads must reject it.
    uint64_t blob = pick(4) == 0 ? kOtherBlob : kBlob;
    Bytes record;
    switch (pick(7)) {
      case 0: record = smallRoot(blob, someBytes(70), damagedCount(9000)); break;
      case 1: record = dataRecord(blob, someBytes(300)); break;
      case 2: record = internalNode(blob, randomLinks(), 0, damagedCount(600)); break;
      case 3:
        record = largeRoot(blob, randomLinks(), 0, damagedCount(600), static_cast<uint16_t>(4 + pick(3)));
        break;
      // A valid header with a random structure type.
      case 4: record = textRecord(blob, static_cast<uint16_t>(random_()), someBytes(40)); break;
      // Raw bytes with no record layout at all.
      case 5: record = someBytes(30); break;
      default: record = dataRecord(blob, utf16(u"text")); break;
    }
    // One record in six has its first four bytes overwritten, damaging the status bytes and end
    // offset.
    if (record.size() >= 4 && pick(6) == 0) writeU32(record.data(), static_cast<uint32_t>(random_()));
    return record;
  }

  // Seeded from the test parameter, so each seed repeats the same file.
  std::mt19937 random_{GetParam()};
};

TEST_P(LargeObjectDamagedPages, EveryReferenceEndsWithinItsBudgets) {
  // Seven random records on each of pages 10 to 29; all are put before the first read builds the
  // file.
  for (int32_t page = 10; page < 30; ++page)
    for (int k = 0; k < 7; ++k) put(page, randomRecord());
  LobLimits limits;
  limits.maxValueBytes = 20000;
  int64_t gathered = 0;
  // Pages 8 to 31 and slots 0 to 7 include pages without text and slots past the seventh record.
  for (int32_t page = 8; page < 32; ++page) {
    for (uint16_t slot = 0; slot < 8; ++slot) {
      RecordAddress at{{1, page}, slot};
      GatheredValue value = gather(at, limits);
      EXPECT_LE(value.size, limits.maxValueBytes);
      gathered += value.size;
      for (LobFlags flags : {LobFlags{}, LobFlags{true, false, false}, LobFlags{false, true, false},
                             LobFlags{false, false, true}}) {
        viaTextPointer(kBlob, at, flags, nullptr, limits);
        // The second link points to the same slot on the next page, so a root pointer joins two
        // random records.
        Bytes pointer = rootPointerBytes(kInRowRootType, {{1, at}, {2, {{1, page + 1}, slot}}});
        readRootPointer(file(), view(pointer), flags, nullptr, limits);
      }
      std::vector<XmlChunk> chunks;
      viaTextPointer(kBlob, at, {}, &chunks, limits);
      int64_t total = 0;
      for (const XmlChunk& chunk : chunks) total += chunk.length;
      EXPECT_LE(total, limits.maxValueBytes);
    }
  }
  // At least some bytes must be gathered, or the loop would pass without reading anything.
  EXPECT_GT(gathered, 0);
}

// Eight seeds, 1 through 8.
INSTANTIATE_TEST_SUITE_P(Seeds, LargeObjectDamagedPages, ::testing::Range(1u, 9u));

// --- Code pages ----------------------------------------------------------------------

TEST_F(LargeObjectTest, CodePageFollowsTheColumnCollationOutsideAListing) {
  // Collation 53255 maps to code page 1251, so the bytes CF F0 E8 become Cyrillic UTF-8 text.
  appState().collations[53255] = {"Cyrillic_General_CI_AS", 1251};
  setLargeValueCollation(53255);
  appState().listing = false;
  RecordAddress at = put(11, smallRoot(kBlob, {0xCF, 0xF0, 0xE8}));
  EXPECT_EQ(viaTextPointer(kBlob, at), "\xD0\x9F\xD1\x80\xD0\xB8");  // При
}

TEST_F(LargeObjectTest, CodePageChoice) {
  appState().collations[53255] = {"Cyrillic_General_CI_AS", 1251};
  // With collation 0 and no collation found, the default is 1252.
  setLargeValueCollation(0);
  EXPECT_EQ(largeValueCodePage(), 1252);
  appState().collationFound = true;
  appState().currentCollationId = 99;
  appState().currentCodePage = 1250;
  // Once a collation is found, collation 0 falls back to the current code page, 1250.
  EXPECT_EQ(largeValueCodePage(), 1250);
  setLargeValueCollation(99);
  EXPECT_EQ(largeValueCodePage(), 1250);
  setLargeValueCollation(53255);
  EXPECT_EQ(largeValueCodePage(), 1251);
  // An unknown collation id gives 1252, not the current 1250.
  setLargeValueCollation(4242);
  EXPECT_EQ(largeValueCodePage(), 1252);
}

TEST(LargeObjectTextTest, TextForms) {
  EXPECT_EQ(upperHex(Bytes{0x00, 0xAB, 0x7F}), "00AB7F");
  // The zero byte ends code page text, so 'c' is dropped.
  EXPECT_EQ(lob::codePageText(Bytes{'a', 'b', 0, 'c'}, 1252), "ab");
  EXPECT_EQ(lob::utf16Text(Bytes{'h', 0, 'i', 0, 0, 0, 'x', 0}), "hi");
  // A zero unit ends UTF-16 text, and an odd trailing byte is dropped.
  EXPECT_EQ(lob::utf16Text(Bytes{'h', 0, 'i'}), "hi");
  EXPECT_TRUE(lob::looksLikeUtf16(Bytes{'a', 0, 'b', 0}));
  EXPECT_FALSE(lob::looksLikeUtf16(Bytes{'a', 0, 0, 0}));
  // A single zero byte is too short to count as UTF-16.
  EXPECT_FALSE(lob::looksLikeUtf16(Bytes{0}));
  EXPECT_EQ(largeValueText(Bytes{}, {}, {}), "");
}

}  // namespace
}  // namespace orodorev
