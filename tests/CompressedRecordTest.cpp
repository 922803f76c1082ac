#include <gtest/gtest.h>

#include "app/ApplicationState.h"
#include "rows/CompressedRecord.h"
#include "rows/RowReader.h"
#include "storage/ByteOrder.h"
#include "storage/RecordExpander.h"
#include "storage/RecordPage.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

TEST(CompressedInteger, TopBitFlippedBigEndian) {
  struct Case {
    std::vector<uint8_t> bytes;
    int64_t value;
  };
  const Case cases[] = {{{0x85}, 5},          {{0x7F}, -1},         {{0x80}, 0},
                        {{0x00}, -128},       {{0xFF}, 127},        {{0x81, 0x00}, 256},
                        {{0x7F, 0xFE}, -2},   {{0x80, 0x00, 0x00, 0x01}, 1},
                        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
                        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, INT64_MAX}};
  for (const Case& c : cases)
    EXPECT_EQ(decodeCompressedInteger(c.bytes.data(), static_cast<int>(c.bytes.size())), c.value);
}

class ExpansionTest : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }
  void TearDown() override {
    setRecordExpander(nullptr);
    resetApplicationState();
  }

  static ColumnDescriptor column(const std::string& name, const std::string& typeText, int32_t kind) {
    return makeDescriptor(name, typeText, kind);
  }

  // A compressed data page whose one record is given; anchor values when wanted.
  std::unique_ptr<PrimaryRecordPage> page(const std::vector<uint8_t>& record, const std::vector<uint8_t>& anchor = {},
                                          const std::vector<uint8_t>& dictionary = {}) {
    auto bytes = test::makePage(300, 1, 5);
    bytes[2] = kCompressedPageFlag;
    if (!anchor.empty() || !dictionary.empty()) {
      std::vector<uint8_t> info = {static_cast<uint8_t>(dictionary.empty() ? 0x02 : 0x06), 0, 0, 0, 0, 0, 0};
      writeU16(info.data() + 3, static_cast<uint16_t>(dictionary.empty() ? 0 : 7 + anchor.size()));
      writeU16(info.data() + 5, static_cast<uint16_t>(7 + anchor.size() + dictionary.size()));
      test::putBytes(bytes, 96, info);
      test::putBytes(bytes, dictionary.empty() ? 101 : 103, anchor);
      test::putBytes(bytes, 103 + anchor.size(), dictionary);
    }
    test::putBytes(bytes, 400, record);
    test::setSlots(bytes, {400});
    TableRecordExpander expander(columns);
    setRecordExpander(&expander);
    auto built = std::make_unique<PrimaryRecordPage>(std::move(bytes), nullptr);
    setRecordExpander(nullptr);
    return built;
  }

  std::vector<ColumnDescriptor> columns;
};

TEST_F(ExpansionTest, IntegersTakeTheirWidthWithTheirSign) {
  columns = {column("a", "int(4)", kInt), column("b", "smallint(2)", kSmallInt), column("c", "int(4)", kInt)};
  // three columns, codes 2, 0 (NULL), 2: 0x85 then 0x7F
  auto built = page({0x01, 0x03, 0x02, 0x02, 0x85, 0x7F});
  const CPrimaryRecord* record = built->record(0);
  ASSERT_TRUE(record && record->fixedData);
  ASSERT_EQ(record->columnStates.size(), 3u);
  EXPECT_TRUE(record->columnStates[1].isNull);
  EXPECT_EQ(record->columnStates[0].length, 1);
  EXPECT_EQ(record->fixedLength, 8);
  EXPECT_EQ(readI32(record->fixedData->data()), 5);
  EXPECT_EQ(readI32(record->fixedData->data() + 4), -1);  // the NULL column takes no room
}

TEST_F(ExpansionTest, AnchorValueAndDictionarySymbol) {
  columns = {column("name", "char(10)", kChar), column("code", "char(3)", kChar)};
  // anchor record: 2 columns, code 10 (long) and code 1; long value ABCDEFGHIJ
  std::vector<uint8_t> anchor = {0x21, 0x02, 0x1A, 0x01, 0x01, 0x00, 0x0A, 0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
  // dictionary: one entry "xyz"
  std::vector<uint8_t> dictionary = {0x01, 0x00, 0x07, 0x00, 'x', 'y', 'z'};
  // record: column 1 same as anchor (code 1), column 2 page symbol 0 (code 12)
  auto built = page({0x01, 0x02, 0xC1, 0x00}, anchor, dictionary);
  ASSERT_EQ(built->anchorValues.size(), 2u);
  const CPrimaryRecord* record = built->record(0);
  ASSERT_TRUE(record && record->fixedData);
  EXPECT_EQ(std::string(record->fixedData->begin(), record->fixedData->begin() + 10), "ABCDEFGHIJ");
  EXPECT_EQ(std::string(record->fixedData->begin() + 10, record->fixedData->begin() + 13), "xyz");
  EXPECT_EQ(record->columnStates[1].length, 3);
  EXPECT_EQ(record->fixedLength, 13);
}

TEST_F(ExpansionTest, ForwardedRecordsAndMissingSymbolsAreLeftAlone) {
  columns = {column("a", "int(4)", kInt)};
  EXPECT_TRUE(page({0x03, 0x01, 0x02, 0x85})->record(0)->columnStates.empty());  // type 1
  columns = {column("a", "char(3)", kChar), column("b", "int(4)", kInt)};
  auto built = page({0x01, 0x02, 0x2C, 0x09, 0x85});  // symbol 9 of an empty dictionary, then 5
  const CPrimaryRecord* record = built->record(0);
  ASSERT_EQ(record->columnStates.size(), 2u);
  EXPECT_EQ(record->fixedLength, 7);
  EXPECT_EQ(readI32(record->fixedData->data() + 3), 5);
}

// A table clustered on its second column stores that column first: the record's
// descriptor codes and values come in stored order, not in the columns' order.
TEST_F(ExpansionTest, ColumnsAreReadInTheirStoredOrder) {
  auto stored = [](const std::string& name, const std::string& typeText, int32_t kind, int32_t id, int32_t place) {
    ColumnDescriptor d = makeDescriptor(name, typeText, kind);
    d.columnId = id;
    d.ordinal = place;
    d.nullBit = place;
    d.leafOffset = 4;  // leaf offsets describe the uncompressed record only
    d.hasLayout = true;
    return d;
  };
  columns = {stored("code", "char(3)", kChar, 1, 2), stored("id", "int(4)", kInt, 2, 1),
             stored("active", "bit(1)", kBit, 3, 3), stored("paid", "bit(1)", kBit, 4, 4),
             stored("note", "char(2)", kChar, 5, 5)};
  // five stored columns, codes 2 (id 0x85), 4 ("abc"), 2 (0x01), 2 (0x01), 0 (NULL)
  auto built = page({0x01, 0x05, 0x42, 0x22, 0x00, 0x85, 'a', 'b', 'c', 0x01, 0x01});
  std::vector<ColumnDescriptor> row = columns;
  auto rows = readRowsetRows(*built, row);
  ASSERT_EQ(rows.size(), 1u);
  std::vector<std::string> texts;
  for (const RowValue& d : rows[0]) texts.push_back(d.valueIsNull ? "<NULL>" : d.valueText);
  EXPECT_EQ(texts, (std::vector<std::string>{"abc", "5", "True", "True", "<NULL>"}));
}

// Columns as a table's rowset describes them: variable-length ones by negative offsets.
ColumnDescriptor laidOut(const std::string& name, const std::string& typeText, int32_t kind, int32_t id,
                         int16_t leafOffset) {
  ColumnDescriptor d = makeDescriptor(name, typeText, kind);
  d.columnId = d.ordinal = d.nullBit = id;
  d.leafOffset = leafOffset;
  d.hasLayout = true;
  return d;
}

std::vector<std::string> rowTexts(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns) {
  std::vector<Row> rows = readRowsetRows(page, columns);
  if (rows.size() != 1) return {};
  std::vector<std::string> texts;
  for (const RowValue& column : rows[0]) texts.push_back(column.valueText);
  return texts;
}

TEST_F(ExpansionTest, ShortVarcharValueKeepsItsPlaceBeforeTheNextColumn) {
  columns = {laidOut("id", "int(4)", kInt, 1, 4), laidOut("region", "varchar(20)", kVarChar, 2, -1),
             laidOut("qty", "int(4)", kInt, 3, 8)};
  // codes 2, 5 ("East"), 2
  auto built = page({0x01, 0x03, 0x52, 0x02, 0x81, 'E', 'a', 's', 't', 0x87});
  EXPECT_EQ(rowTexts(*built, columns), (std::vector<std::string>{"1", "East", "7"}));
}

// Page compression: a dictionary symbol in a variable-length column, an entry longer
// than eight bytes, and a long value whose anchor prefix makes it exactly as long as
// its column allows.
TEST_F(ExpansionTest, SymbolsAndPrefixedLongValuesOfVariableColumns) {
  columns = {laidOut("id", "int(4)", kInt, 1, 4), laidOut("region", "varchar(20)", kVarChar, 2, -1),
             laidOut("code", "varchar(12)", kVarChar, 3, -2)};
  // anchor: id and region without prefix (code 0), code with the prefix "ORD" (code 4)
  std::vector<uint8_t> anchor = {0x01, 0x03, 0x00, 0x04, 'O', 'R', 'D'};
  std::vector<uint8_t> dictionary = {0x01, 0x00, 0x14, 0x00, 'M', 'o', 'u', 'n', 't', 'a', 'i', 'n', ' ',
                                     'P', 'a', 'c', 'i', 'f', 'i', 'c'};
  // codes 2, 12 (symbol 0), 10: the long value is 3 bytes of the prefix, then "ER-000001"
  std::vector<uint8_t> record = {0x21, 0x03, 0xC2, 0x0A, 0x85, 0x00, 0x01, 0x01, 0x00, 0x0A, 0x00,
                                 0x03, 'E',  'R',  '-',  '0',  '0',  '0',  '0',  '0',  '1'};
  auto built = page(record, anchor, dictionary);
  ASSERT_EQ(built->dictionaryEntries.size(), 1u);
  EXPECT_EQ(rowTexts(*built, columns), (std::vector<std::string>{"5", "Mountain Pacific", "ORDER-000001"}));
}

}  // namespace
}  // namespace orodorev
