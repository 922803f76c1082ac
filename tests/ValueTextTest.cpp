/*
 * Renders raw column bytes and stored sql_variant values to UTF-8 text and checks the result
 * against the text expected. The fixture gives each character test a collation table of two ids
 * with their code pages and turns listing on. Tests then change the database collation fields of
 * appState to show which code page wins. Single-byte kinds take the column's collation first, then
 * the database's, and otherwise read the bytes another way. Unicode kinds read UTF-16, or SCSU
 * when flagged compressed and of odd length. The variant tests build a stored value as base type,
 * version, properties and value, and pass it to renderVariantValue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rows/ValueRendering.h"
#include "tests/ValueTestSupport.h"

// Character values and stored sql_variant values. "Stanisław" is a member's first
// name in the varchar column of the Polish club's file v539_sbt_dane2.mdf (collation
// Polish_CI_AS, 53267, code page 1250).

namespace orodorev::test {
namespace {

// The fixture maps this id to code page 1250; tests use 99 as an id that no table entry holds.
constexpr int32_t kPolishCollation = 53267;
constexpr int32_t kChineseCollation = 53284;  // Chinese_PRC_CI_AS, code page 936
// One byte of this value lies above 0x7F, so its text depends on the code page chosen.
const Bytes kStanislaw{0x53, 0x74, 0x61, 0x6E, 0x69, 0x73, 0xB3, 0x61, 0x77};
const Bytes kLodzIn1250{0xA3, 0xF3, 0x64, 0x9F};
const Bytes kChineseIn936{0xD6, 0xD0, 0xCE, 0xC4};  // 中文

// Writes each UTF-16 unit low byte first, as the Unicode columns hold it: u"A" gives {0x41, 0x00}.
// A surrogate pair stays two units, so one emoji adds four bytes.
Bytes utf16(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Each test starts from ValueStateTest's setup, then gets the two collations and listing switched
// on; anything else in appState is set by the test itself.
class ValueCharacters : public ValueStateTest {
 protected:
  void SetUp() override {
    ValueStateTest::SetUp();
    // Collation id to name and code page; a rendered column looks up its own collation here before
    // the database's.
    appState().collations = {{kPolishCollation, {"Polish_CI_AS", 1250}},
                             {kChineseCollation, {"Chinese_PRC_CI_AS", 936}}};
    appState().listing = true;
  }
};

TEST_F(ValueCharacters, VarcharTakesTheCodePageOfItsCollation) {
  EXPECT_EQ(render({kVarChar, "varchar(50)", 0, 0, kPolishCollation}, kStanislaw), "Stanisław");
  EXPECT_EQ(render({kText, "text(16)", 0, 0, kPolishCollation}, kStanislaw), "Stanisław");
  // Id 99 is not in the table and no database collation is set yet, so the high byte comes out as
  // a different character.
  EXPECT_EQ(render({kVarChar, "varchar(50)", 0, 0, 99}, kStanislaw), "Stanis³aw");
  // The column's code page holds whoever reads the value, listing or not.
  appState().listing = false;
  EXPECT_EQ(render({kVarChar, "varchar(50)", 0, 0, kPolishCollation}, kStanislaw), "Stanisław");
  // A collation the table does not know falls back to the database's code page.
  appState().collationFound = true;
  appState().currentCollationId = kPolishCollation;
  appState().currentCodePage = 1250;
  EXPECT_EQ(render({kVarChar, "varchar(50)", 0, 0, 99}, kStanislaw), "Stanisław");
}

// The table is emptied, so the Polish id can only be matched as the database's own collation, and
// 1250 comes from currentCodePage.
TEST_F(ValueCharacters, VarcharOfTheDatabaseCollationTakesTheDatabaseCodePage) {
  appState().collations.clear();
  appState().collationFound = true;
  appState().currentCollationId = kPolishCollation;
  appState().currentCodePage = 1250;
  EXPECT_EQ(render({kVarChar, "varchar(50)", 0, 0, kPolishCollation}, kStanislaw), "Stanisław");
}

// With no collation in the column, text stops at the first zero ("AB" from A, B, 0, C), and high
// bytes still decode, as the second and third checks expect.
TEST_F(ValueCharacters, VarcharEndsAtTheFirstZeroByte) {
  EXPECT_EQ(render({kVarChar, "varchar(50)"}, {'A', 'B', 0, 'C'}), "AB");
  EXPECT_EQ(render({kVarChar, "varchar(50)"}, {'C', 'a', 'f', 0xE9}), "Café");
  EXPECT_EQ(render({kVarChar, "varchar(50)"}, {'1', '0', 0x80, '!'}), "10€!");
}

// Once the database collation is found, a char of a known collation shows an embedded zero as '_'
// and goes on; a char of the unknown id 99 still ends at the zero.
TEST_F(ValueCharacters, CharWithTheDatabaseCollationFoundMarksZeroBytes) {
  appState().collationFound = true;
  const Column polishChar{kChar, "char(4)", 0, 0, kPolishCollation};
  EXPECT_EQ(render(polishChar, {'A', 'B', 0, 'C'}), "AB_C");
  EXPECT_EQ(render(polishChar, kLodzIn1250), "Łódź");
  EXPECT_EQ(render({kChar, "char(4)", 0, 0, kChineseCollation}, kChineseIn936), "中文");
  EXPECT_EQ(render({kChar, "char(4)", 0, 0, 99}, {'A', 'B', 0, 'C'}), "AB");
}

// Rendering alternates code pages twice over to show that no decoder state passes from one value
// to the next.
TEST_F(ValueCharacters, CodePagesTakeTurnsAndACutSequenceSpoilsOnlyItsValue) {
  const Column polish{kVarChar, "varchar(50)", 0, 0, kPolishCollation};
  const Column chinese{kVarChar, "varchar(50)", 0, 0, kChineseCollation};
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(render(polish, kLodzIn1250), "Łódź");
    EXPECT_EQ(render(chinese, kChineseIn936), "中文");
    // The first two bytes make one character; the lone byte left at the end becomes U+FFFD, and
    // the next round still decodes cleanly.
    EXPECT_EQ(render(chinese, {0xD6, 0xD0, 0xCE}), "中\uFFFD");
  }
}

// Without the database collation found, char stops at its zero padding; a char with no collation
// reads the 1250 bytes differently.
TEST_F(ValueCharacters, CharWithoutTheDatabaseCollationEndsAtZero) {
  EXPECT_EQ(render({kChar, "char(6)", 0, 0, kChineseCollation}, join({kChineseIn936, {0, 'x'}})), "中文");
  EXPECT_EQ(render({kChar, "char(4)"}, kLodzIn1250), "£ódŸ");
}

// UTF-16 little-endian: a surrogate pair joins into one code point, a lone high surrogate becomes
// U+FFFD, and an odd trailing byte is dropped.
TEST_F(ValueCharacters, UnicodeKindsAreUtf16) {
  EXPECT_EQ(render({kNChar, "nchar(10)"}, {'V', 0, 'I', 0, 'N', 0, 'E', 0, 'T', 0}), "VINET");  // Northwind
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, utf16(u"Łódź")), "Łódź");
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, utf16(u"Stanisław")), "Stanisław");
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, utf16(u"ab\U0001F600c")), "ab😀c");
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, utf16(u"ab\xD800" u"c")), "ab\uFFFDc");
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, utf16(u"A\0B")), "A");
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, {'A', 0, 'B'}), "A");
  EXPECT_EQ(render({kNText, "ntext(16)"}, utf16(u"Żółw")), "Żółw");
}

// With the compressed flag, an odd-length value is decoded as SCSU, where plain ASCII passes
// through; an even-length one stays UTF-16, so four bytes give "ab".
TEST_F(ValueCharacters, CompressedUnicodeOfOddLengthIsScsu) {
  const Bytes moscow{0x12, 0x9C, 0xBE, 0xC1, 0xBA, 0xB2, 0xB0};  // example of UTS #6
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, moscow, true), "Москва");
  EXPECT_EQ(render({kNChar, "nchar(20)"}, {'a', 'b', 'c'}, true), "abc");
  EXPECT_EQ(render({kNVarChar, "nvarchar(40)"}, utf16(u"ab"), true), "ab");
}

// The SCSU state starts over for each value: after the Cyrillic window is active, the next value's
// high byte must read as é, in the default window.
TEST_F(ValueCharacters, ScsuWindowsDoNotCarryOverToTheNextValue) {
  const Bytes moscow{0x12, 0x9C, 0xBE, 0xC1, 0xBA, 0xB2, 0xB0};  // makes the Cyrillic window active
  const Column column{kNVarChar, "nvarchar(40)"};
  EXPECT_EQ(render(column, moscow, true), "Москва");
  EXPECT_EQ(render(column, {'C', 'a', 'f', 0xE9, 's'}, true), "Cafés");
}

// A sql_variant column whose span length is the value size plus 8: the tail reads as UTF-16 when
// half of its bytes are zero, and as single bytes otherwise.
TEST_F(ValueCharacters, VariantTailIsUtf16WhenHalfItsBytesAreZero) {
  const ColumnDescriptor column = describe({kSqlVariant, "sql_variant(8016)"});
  auto tail = [&](const Bytes& value) {
    ValueSpan span = initValueSpan(column, kSqlVariant, nullptr);
    // The int16 cast bounds the tails this helper can describe.
    span.length = static_cast<int16_t>(value.size() + 8);
    ExactBlock block(value);
    return renderValue(span, block.data(), column);
  };
  EXPECT_EQ(tail({'A', 0, 'B', 0}), "AB");
  EXPECT_EQ(tail({'A', 'B', 'C', 'D'}), "ABCD");
  EXPECT_EQ(tail({}), "");
}

// A stored sql_variant: base type, version 1, properties, value.
Bytes variant(uint8_t baseType, const Bytes& properties, const Bytes& value) {
  // variant(48, {}, {200}) gives {48, 1, 200}: base type, version byte 1, no properties, then the
  // value.
  return join({{baseType, 1}, properties, value});
}

// The whole stored size is passed as the length, and the span's consumed count is handed back
// through the optional pointer.
std::string renderVariant(const Bytes& stored, int32_t* consumed = nullptr) {
  ColumnDescriptor column = describe({kSqlVariant, "sql_variant(8016)"});
  ValueSpan span = initValueSpan(column, kSqlVariant, nullptr);
  // Preset to a value no case expects, so the decimal test can see that the renderer wrote it.
  span.consumed = 99;
  ExactBlock block(stored);
  std::string text = renderVariantValue(static_cast<int32_t>(stored.size()), span, block.data(), column);
  if (consumed != nullptr) *consumed = span.consumed;
  return text;
}

TEST(ValueVariant, NumbersOfEachBaseType) {
  // le(x, n) writes the low n bytes of x little-endian; eight bytes of ...FE read back as -2.
  EXPECT_EQ(renderVariant({0x38, 0x01, 0x01, 0x00, 0x00, 0x00}), "1");  // int literal 1 as stored
  EXPECT_EQ(renderVariant(variant(127, {}, le(0xFFFFFFFFFFFFFFFE, 8))), "-2");
  EXPECT_EQ(renderVariant(variant(52, {}, le(0x8000, 2))), "-32768");
  EXPECT_EQ(renderVariant(variant(48, {}, {200})), "200");
  EXPECT_EQ(renderVariant(variant(104, {}, {1})), "True");
  EXPECT_EQ(renderVariant(variant(62, {}, doubleBytes(0.1))), "0.1");
  EXPECT_EQ(renderVariant(variant(59, {}, singleBytes(1e-5f))), "1e-005");
  EXPECT_EQ(renderVariant(variant(60, {}, {0x40, 0x0D, 0x03, 0, 0, 0, 0, 0})), "20.0000");
  // Four bytes holding -12345 print as -1.2345: four decimal places.
  EXPECT_EQ(renderVariant(variant(122, {}, le(static_cast<uint64_t>(-12345), 4))), "-1.2345");
}

// Properties are precision 5 and scale 2; the first value byte is the sign (1 plus, 0 minus), and
// 0x3039 = 12345 at scale 2 gives 123.45.
TEST(ValueVariant, DecimalsTakeTheirOwnPrecisionAndScale) {
  int32_t consumed = -1;
  EXPECT_EQ(renderVariant(variant(106, {5, 2}, {1, 0x39, 0x30, 0, 0}), &consumed), "123.45");
  // The consumed count differs by base type: 0 after 106, 5 after 108.
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(renderVariant(variant(108, {5, 2}, {0, 0x39, 0x30, 0, 0}), &consumed), "-123.45");
  EXPECT_EQ(consumed, 5);
}

TEST(ValueVariant, DatesAndTimes) {
  EXPECT_EQ(renderVariant(variant(61, {}, {0, 0, 0, 0, 0xBF, 0x86, 0, 0})), "1994-06-12 00:00:00");
  // 1439 minutes past midnight of the base day is 23:59.
  EXPECT_EQ(renderVariant(variant(58, {}, join({le(1439, 2), le(0, 2)}))), "1900-01-01 23:59:00");
  // Day 737424 of the date type is 2020-01-01; it is reused below as the date part.
  EXPECT_EQ(renderVariant(variant(40, {}, le(737424, 3))), "2020-01-01");
  EXPECT_EQ(renderVariant(variant(41, {3}, le(86399999, 4))), "23:59:59.999");
  EXPECT_EQ(renderVariant(variant(42, {0}, join({le(1, 3), le(737424, 3)}))), "2020-01-01 00:00:01");
  // The offset of -60 minutes moves the stored 2020-01-01 00:00:00 back to 2019-12-31 23:00:00,
  // and prints as "-1:0".
  EXPECT_EQ(renderVariant(variant(43, {0}, join({le(0, 3), le(737424, 3), le(static_cast<uint64_t>(-60), 2)}))),
            "2019-12-31 23:00:00 -1:0");
  // A datetime2 of scale 7 given six zero bytes renders empty.
  EXPECT_EQ(renderVariant(variant(42, {7}, Bytes(6, 0))), "");
}

// Character properties are a four-byte collation id followed by a two-byte maximum length; the
// value's own id picks the code page.
TEST_F(ValueCharacters, VariantCharactersUseTheirOwnCollation) {
  const Bytes polish = le(kPolishCollation, 4);
  const Bytes maxLength = le(50, 2);
  EXPECT_EQ(renderVariant(variant(167, join({polish, maxLength}), kStanislaw)), "Stanisław");
  EXPECT_EQ(renderVariant(variant(175, join({le(99, 4), maxLength}), kStanislaw)), "Stanis³aw");
  EXPECT_EQ(renderVariant(variant(231, join({polish, maxLength}), utf16(u"Łódź"))), "Łódź");
  EXPECT_EQ(renderVariant(variant(239, join({polish, maxLength}), {})), "");
}

// Binary properties hold only the two-byte maximum length; bytes print as 0x and uppercase hex,
// and an empty value prints nothing.
TEST(ValueVariant, BinaryAndClrAsHex) {
  EXPECT_EQ(renderVariant(variant(165, le(50, 2), {0x00, 0x41, 0xFF})), "0x0041FF");
  EXPECT_EQ(renderVariant(variant(173, le(2, 2), {0x01, 0x02})), "0x0102");
  EXPECT_EQ(renderVariant(variant(165, le(50, 2), {})), "");
  EXPECT_EQ(renderVariant(variant(240, {}, {0xAB})), "0xAB");
  // The first three groups come out byte-reversed (03020100, 0504, 0706), the last eight bytes in
  // order.
  EXPECT_EQ(renderVariant(variant(36, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})),
            "03020100-0504-0706-0809-0A0B0C0D0E0F");
}

TEST(ValueVariant, WrongLengthsAndUnknownTypes) {
  // A stored int of five or seven bytes in total renders empty instead of being cut or padded.
  EXPECT_EQ(renderVariant({0x38, 0x01, 0x01, 0x00, 0x00}), "");  // int of length 5
  EXPECT_EQ(renderVariant({0x38, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}), "");
  EXPECT_EQ(renderVariant(variant(231, Bytes(6, 0), {})), "");  // nvarchar of length 8
  EXPECT_EQ(renderVariant(variant(34, {}, {1, 2, 3})), "");       // image cannot be a variant
  // A lone type byte, with no version, properties or value.
  EXPECT_EQ(renderVariant({0x38}), "");
  ColumnDescriptor column = describe({kSqlVariant, "sql_variant(8016)"});
  ValueSpan span = initValueSpan(column, kSqlVariant, nullptr);
  // A null data pointer with a length of 6 renders empty.
  EXPECT_EQ(renderVariantValue(6, span, nullptr, column), "");
}

}  // namespace
}  // namespace orodorev::test
