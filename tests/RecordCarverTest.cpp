// The record carver on small pages: what it finds in space no slot lists, what it
// refuses, and that damaged pages keep it inside the page.

#include <gtest/gtest.h>

#include <random>

#include "storage/ByteOrder.h"
#include "storage/RecordCarver.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

constexpr uint8_t kPrimary = 0x30;  // null bitmap, variable columns
constexpr uint8_t kGhost = 0x3C;
constexpr uint8_t kForwarded = 0x32;

using Bytes = std::vector<uint8_t>;

// A table of (id int NOT NULL, name nvarchar(10) NULL, notes varbinary(200) NULL,
// body text NULL): id at offset 4, null bits 1 to 4, three variable columns.
RecordShape tableShape() {
  RecordShape shape;
  shape.fixedLength = 4;
  shape.columnCount = 4;
  shape.notNullBits = {1};
  VariableColumnShape name{20, true, false, false, 2};
  VariableColumnShape notes{200, false, false, false, 3};
  VariableColumnShape body{16, false, true, false, 4};
  shape.variableColumns = {name, notes, body};
  return shape;
}

Bytes idBytes(uint32_t id) {
  Bytes bytes(4);
  writeU32(bytes.data(), id);
  return bytes;
}

Bytes utf16(const std::string& ascii) {
  Bytes bytes;
  for (char c : ascii) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

Bytes row(uint32_t id, const std::string& name, uint8_t status = kPrimary) {
  return test::plainRecord(status, idBytes(id), 4, {utf16(name)});
}

// The null bitmap of a record made by plainRecord for this table sits at byte 10.
void setNullBit(Bytes& record, int bit) { record[10] = static_cast<uint8_t>(record[10] | (1 << (bit - 1))); }

struct Placed {
  Bytes page = test::makePage(300, 1, 8);
  std::vector<uint16_t> offsets;
  uint16_t next = 96;

  uint16_t put(const Bytes& record) {
    uint16_t at = next;
    test::putBytes(page, at, record);
    offsets.push_back(at);
    next = static_cast<uint16_t>(next + std::max<size_t>(record.size(), 9));
    return at;
  }
};

std::vector<CarvedRecord> carve(Bytes bytes, const std::vector<RecordShape>& shapes = {tableShape()}) {
  CPage page(std::move(bytes), nullptr);
  return carvePage(page, shapes);
}

TEST(RecordCarver, FindsTheRecordsNoSlotListsAndNotTheListedOnes) {
  Placed placed;
  Bytes ghost = row(2, "Bob", kGhost);
  uint16_t first = placed.put(row(1, "Ann"));
  uint16_t second = placed.put(ghost);
  uint16_t third = placed.put(row(3, "Cy"));
  uint16_t fourth = placed.put(row(4, "Di"));
  test::setSlots(placed.page, {first, third});

  auto found = carve(placed.page);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].offset, second);
  EXPECT_EQ(found[0].length, static_cast<int32_t>(ghost.size()));
  EXPECT_TRUE(found[0].ghost);
  EXPECT_EQ(found[1].offset, fourth);
  EXPECT_FALSE(found[1].ghost);
  EXPECT_EQ(found[1].shapeIndex, 0);
}

TEST(RecordCarver, PagesWithoutSlotsOrWithZeroedEntriesYieldEveryRecord) {
  for (bool keepCount : {false, true}) {
    Placed placed;
    for (uint32_t id = 1; id <= 5; ++id) placed.put(row(id, std::string(id, 'x')));
    test::setSlots(placed.page, keepCount ? std::vector<uint16_t>(5, 0) : std::vector<uint16_t>{});
    auto found = carve(placed.page);
    ASSERT_EQ(found.size(), 5u) << keepCount;
    for (size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k].offset, placed.offsets[k]);
  }
}

TEST(RecordCarver, RefusesRecordsThatDoNotFitTheShape) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  std::vector<Case> cases = {
      {"NULL in a NOT NULL column", [](Bytes& r) { setNullBit(r, 1); }},
      {"a NULL value that takes bytes", [](Bytes& r) { setNullBit(r, 2); }},
      {"odd length of UTF-16 text", [](Bytes& r) { writeU16(r.data() + 13, readU16(r.data() + 13) - 1); }},
      {"fixed part of another length", [](Bytes& r) { writeU16(r.data() + 2, 12); }},
      {"another column count", [](Bytes& r) { writeU16(r.data() + 8, 5); }},
      {"more variable columns than the table has", [](Bytes& r) { writeU16(r.data() + 11, 4); }},
      {"no variable columns counted", [](Bytes& r) { writeU16(r.data() + 11, 0); }},
      {"status byte B set", [](Bytes& r) { r[1] = 0x01; }},
      {"compressed status", [](Bytes& r) { r[0] |= 0x01; }},
      {"index record type", [](Bytes& r) { r[0] = 0x36; }},
      {"no null bitmap", [](Bytes& r) { r[0] = 0x20; }},
      {"a plain value flagged complex", [](Bytes& r) { r[14] |= 0x80; }},
  };
  for (const Case& c : cases) {
    Bytes record = row(7, "Eve");
    c.spoil(record);
    Bytes page = test::makePage(300, 1, 8);
    test::putBytes(page, 96, record);
    EXPECT_TRUE(carve(page).empty()) << c.what;
  }
}

TEST(RecordCarver, ValuesStayWithinTheirColumnsAndTheFreeSpace) {
  // name holds at most 20 bytes.
  Bytes page = test::makePage(300, 1, 8);
  test::putBytes(page, 96, row(1, std::string(11, 'n')));
  EXPECT_TRUE(carve(page).empty());

  // A record running into the record a slot lists is no record.
  Placed placed;
  Bytes deleted = row(1, "Ann");
  placed.put(deleted);
  uint16_t live = static_cast<uint16_t>(96 + deleted.size() - 3);
  test::putBytes(placed.page, live, row(2, "Bob"));
  test::setSlots(placed.page, {live});
  EXPECT_TRUE(carve(placed.page).empty());

  // Nor one reaching into the slot array.
  Bytes tail = test::makePage(300, 1, 8);
  Bytes record = row(3, "Cy");
  test::putBytes(tail, kPageSize - 2 * 3 - record.size() + 2, record);
  test::setSlots(tail, {0, 0, 0});
  EXPECT_TRUE(carve(tail).empty());
}

TEST(RecordCarver, LargeValuePointersMustPointIntoTheFile) {
  auto withBody = [](const Bytes& body) {
    Bytes record = test::plainRecord(kPrimary, idBytes(1), 4, {utf16("A"), {}, body});
    writeU16(record.data() + 17, static_cast<uint16_t>(readU16(record.data() + 17) | 0x8000));
    Bytes page = test::makePage(300, 1, 8);
    test::putBytes(page, 96, record);
    return page;
  };
  Bytes pointer(16, 0);
  writeU32(pointer.data() + 8, 120);  // page 120
  writeU16(pointer.data() + 12, 1);   // file 1
  writeU16(pointer.data() + 14, 2);   // slot 2
  EXPECT_EQ(carve(withBody(pointer)).size(), 1u);
  Bytes nowhere = pointer;
  writeU32(nowhere.data() + 8, 0);
  EXPECT_TRUE(carve(withBody(nowhere)).empty());
  Bytes wrongLength(20, 1);
  EXPECT_TRUE(carve(withBody(wrongLength)).empty());
}

TEST(RecordCarver, RowOverflowPointersOnlyWhereTheLayoutAllowsThem) {
  Bytes root(24, 0);
  root[0] = 2;
  writeU32(root.data() + 12, 3000);  // the value ends at 3000
  writeU32(root.data() + 16, 130);
  writeU16(root.data() + 20, 1);
  Bytes record = test::plainRecord(kPrimary, idBytes(1), 4, {utf16("A"), root});
  writeU16(record.data() + 15, static_cast<uint16_t>(readU16(record.data() + 15) | 0x8000));
  Bytes page = test::makePage(300, 1, 8);
  test::putBytes(page, 96, record);
  EXPECT_EQ(carve(page).size(), 1u);
  RecordShape legacy = tableShape();
  legacy.rowOverflow = false;
  EXPECT_TRUE(carve(page, {legacy}).empty());
}

TEST(RecordCarver, ForwardedRecordsCarryTheirBackPointer) {
  Bytes backPointer(10, 0);
  backPointer[0] = 0x04;
  Bytes forwarded = test::plainRecord(kForwarded, idBytes(9), 4, {utf16("F"), {}, {}, backPointer});
  writeU16(forwarded.data() + 19, static_cast<uint16_t>(readU16(forwarded.data() + 19) | 0x8000));
  Bytes page = test::makePage(300, 1, 8);
  test::putBytes(page, 96, forwarded);
  auto found = carve(page);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].forwarded);
  EXPECT_EQ(found[0].length, static_cast<int32_t>(forwarded.size()));

  Bytes plainWithExtra = forwarded;
  plainWithExtra[0] = kPrimary;
  test::putBytes(page, 96, plainWithExtra);
  EXPECT_TRUE(carve(page).empty());
}

TEST(RecordCarver, EarlierShapesAreNamedByTheirIndex) {
  RecordShape today = tableShape();
  RecordShape before = today;
  before.columnCount = 3;
  before.variableColumns.pop_back();
  before.matchesTable = false;
  Placed placed;
  placed.put(row(1, "Ann"));
  placed.put(test::plainRecord(kPrimary, idBytes(2), 3, {utf16("Old")}));
  auto found = carve(placed.page, {today, before});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].shapeIndex, 0);
  EXPECT_EQ(found[1].shapeIndex, 1);
}

TEST(RecordCarver, ARecordHiddenInAnotherRecordsValueLosesToIt) {
  // The varbinary value of the outer record holds a whole record of the table.
  Bytes inner = row(5, "In");
  Bytes outer = test::plainRecord(kPrimary, idBytes(4), 4, {utf16("Out"), inner});
  Bytes page = test::makePage(300, 1, 8);
  test::putBytes(page, 96, outer);
  auto found = carve(page);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offset, 96);
  EXPECT_EQ(found[0].length, static_cast<int32_t>(outer.size()));
}

TEST(RecordCarver, DamagedPagesKeepEveryFindInsideTheFreeSpace) {
  std::mt19937 random(20240611);
  std::vector<RecordShape> shapes = {tableShape()};
  RecordShape wide;
  wide.fixedLength = 0;
  wide.columnCount = 1;
  wide.variableColumns = {VariableColumnShape{}};
  shapes.push_back(wide);
  for (int round = 0; round < 200; ++round) {
    Bytes page(kPageSize);
    for (uint8_t& byte : page) byte = static_cast<uint8_t>(random());
    // Plausible record starts now and then, so the deeper checks run too.
    for (int k = 0; k < 40; ++k) {
      size_t at = 96 + random() % 8000;
      page[at] = kPrimary;
      page[at + 1] = 0;
      page[at + 2] = round % 2 ? 8 : 4;
      page[at + 3] = 0;
    }
    page[4] = page[5] = 0;  // no torn bits to restore
    int16_t slots = static_cast<int16_t>(readU16(page.data() + 22));
    int32_t limit = slots > 0 && slots < 4000 ? std::max(96, 8192 - 2 * slots) : 8190;
    auto found = carve(page, shapes);
    int32_t previousEnd = 96;
    for (const CarvedRecord& record : found) {
      EXPECT_GE(record.offset, previousEnd);
      EXPECT_GT(record.length, 0);
      EXPECT_LE(record.offset + record.length, limit);
      previousEnd = record.offset + record.length;
    }
  }
}

}  // namespace
}  // namespace orodorev
