/*
 * Checks how renderValue turns the stored bytes of one column value into text for each type kind,
 * and how initValueSpan sizes the span it reads. Each case builds a Column, describes it, gives
 * the span as many available bytes as it supplies and compares the text, mostly through the
 * expectTexts and render helpers. The outcomes are the value's text, an empty string when the
 * bytes, pointer, length or kind can't be read, and a single blank for out-of-range dates and
 * times or XML that can't be converted. Bit columns share one BitCursor across consecutive spans,
 * so eight of them read one byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rows/ValueRendering.h"
#include "tests/ValueTestSupport.h"

// Where a case says "pubs", "Northwind" or "Polish club", its bytes were read from the
// sample files v611_pubs.mdf, v655_northwind.mdf and v539_sbt_dane2.mdf of the corpus
// and its text is the value their creation scripts inserted.

namespace orodorev::test {
namespace {

const Column kBigIntColumn{kBigInt, "bigint(8)"};
const Column kIntColumn{kInt, "int(4)"};
const Column kSmallIntColumn{kSmallInt, "smallint(2)"};
const Column kMoneyColumn{kMoney, "money(8)"};
const Column kSmallMoneyColumn{kSmallMoney, "smallmoney(4)"};
const Column kFloatColumn{kFloat, "float(8)"};
const Column kRealColumn{kReal, "real(4)"};
const Column kDateTimeColumn{kDateTime, "datetime(8)"};
const Column kSmallDateTimeColumn{kSmallDateTime, "smalldatetime(4)"};
const Column kDateColumn{kDate, "date(3)"};
const Column kDiscountColumn{kDecimal, "decimal(5)", 4, 2};  // pubs discounts.discount dec(4,2)

constexpr int64_t kDay2020 = 737424;  // 2020-01-01 counted from 0001-01-01

Bytes days1900(int64_t days) { return le(static_cast<uint64_t>(days), 4); }
// datetime stores a 4-byte tick count before a 4-byte day count from 1900-01-01, so dateTime(450,
// 0) is 1.5 seconds past midnight of that day.
Bytes dateTime(int64_t ticks, int64_t days) { return join({le(static_cast<uint64_t>(ticks), 4), days1900(days)}); }
Bytes offsetMinutes(int64_t minutes) { return le(static_cast<uint64_t>(minutes), 2); }
// Whole seconds times 10^scaleDigits, the unit count that time types store: seconds(36000, 0, 3)
// is 36000 in 3 bytes, and seconds(86400, 7, 5) is 864000000000 in 5.
Bytes seconds(int64_t s, int scaleDigits, size_t size) {
  uint64_t units = static_cast<uint64_t>(s);
  for (int i = 0; i < scaleDigits; ++i) units *= 10;
  return le(units, size);
}

class ValueSpans : public ValueStateTest {};

TEST_F(ValueSpans, ShapeFollowsTheKind) {
  struct Shape {
    Column column;
    int16_t length;
    int16_t fixedSize;
    bool variable;
  };
  // length and fixedSize follow the type text except where the kind sets them. numeric(9) starts
  // at 19, xml(-1) keeps -1 with no fixed size, and varbinary and image start at 0.
  const std::vector<Shape> shapes{
      {kBigIntColumn, 8, 8, false},
      {{kChar, "char(10)"}, 10, 10, false},
      {{kNVarChar, "nvarchar(80)"}, 80, 80, true},
      {{kVarBinary, "varbinary(50)"}, 0, 0, true},  // the reader gives the length
      {{kNumeric, "numeric(9)"}, 19, 19, false},
      {{kDateTimeOffset, "datetimeoffset(10)"}, 10, 10, false},
      {{kXml, "xml(-1)"}, -1, 0, true},
      {{kImage, "image(16)"}, 0, 0, false},
  };
  for (const Shape& shape : shapes) {
    ValueSpan span = initValueSpan(describe(shape.column), shape.column.kind, nullptr);
    EXPECT_EQ(span.length, shape.length) << shape.column.typeText;
    EXPECT_EQ(span.fixedSize, shape.fixedSize) << shape.column.typeText;
    EXPECT_EQ(span.variable, shape.variable) << shape.column.typeText;
    EXPECT_EQ(span.consumed, 0);
    EXPECT_EQ(span.available, 0);
  }
  // Only with this flag set does the same image column become variable; above it was neither fixed
  // nor variable.
  appState().isSql2000 = true;  // SQL Server 2000 keeps image columns as variable-length values
  ValueSpan image = initValueSpan(describe({kImage, "image(16)"}), kImage, nullptr);
  EXPECT_TRUE(image.variable);
}

TEST(ValueIntegers, SignedLittleEndianOfTheirWidth) {
  // Each integer kind reads exactly its width as little-endian two's complement, except tinyint,
  // which is unsigned: 0xFF gives 255, while 0xFF in all four bytes of an int gives -1.
  expectTexts({
      {"bigint smallest", kBigIntColumn, le(0x8000000000000000, 8), "-9223372036854775808"},
      {"bigint", kBigIntColumn, le(1234567890123, 8), "1234567890123"},
      {"pubs royalty of PC8888", kIntColumn, {0x0A, 0, 0, 0}, "10"},
      {"pubs ytd_sales of PC8888", kIntColumn, {0xFF, 0x0F, 0, 0}, "4095"},
      {"int -1", kIntColumn, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
      {"pubs discounts lowqty", kSmallIntColumn, {0x64, 0}, "100"},
      {"smallint smallest", kSmallIntColumn, {0x00, 0x80}, "-32768"},
      {"tinyint is unsigned", {kTinyInt, "tinyint(1)"}, {0xFF}, "255"},
  });
}

TEST(ValueBinary, HexFormsOfEachKind) {
  // Only varbinary and geometry print hex without 0x. uniqueidentifier reverses the bytes of its
  // first three groups (00 01 02 03 becomes 03020100) and keeps the last eight in order.
  expectTexts({
      {"binary", {kBinary, "binary(4)"}, {0x01, 0xAB, 0x00, 0xFF}, "0x01AB00FF"},
      {"varbinary has no prefix", {kVarBinary, "varbinary(50)"}, {0x01, 0x02}, "0102"},
      {"timestamp", {kTimestamp, "timestamp(8)"}, {0, 0, 0, 0, 0, 0, 0x07, 0xD1}, "0x00000000000007D1"},
      {"hierarchyid", {kHierarchyId, "hierarchyid(892)"}, {0x58, 0xC0}, "0x58C0"},
      {"geometry has no prefix", {kGeometry, "geometry(-1)"}, {0xE6, 0x10}, "E610"},
      {"other CLR type", {kClrType, "geography(-1)"}, {0xE6, 0x10}, "0xE610"},
      {"uniqueidentifier", {kUniqueIdentifier, "uniqueidentifier(16)"},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "03020100-0504-0706-0809-0A0B0C0D0E0F"},
  });
}

TEST(ValueMoney, FourDecimalsWithTheSignInFront) {
  // Money is an integer count of ten-thousandths: bytes 40 0D 03 make 200000, printed as 20.0000.
  expectTexts({
      {"pubs price of PC8888", kMoneyColumn, {0x40, 0x0D, 0x03, 0, 0, 0, 0, 0}, "20.0000"},
      {"pubs advance of PC8888", kMoneyColumn, {0x00, 0xB4, 0xC4, 0x04, 0, 0, 0, 0}, "8000.0000"},
      {"Northwind freight of order 10248", kMoneyColumn, {0xD8, 0xF0, 0x04, 0, 0, 0, 0, 0}, "32.3800"},
      {"money smallest", kMoneyColumn, le(0x8000000000000000, 8), "-922337203685477.5808"},
  });
  // The same counts stored as 4-byte smallmoney give the same text; the minus sign goes before the
  // leading zeros, so -5 prints as -0.0005.
  const std::vector<std::pair<int64_t, std::string>> amounts{
      {0, "0.0000"}, {5, "0.0005"}, {-5, "-0.0005"}, {-12345, "-1.2345"}, {123456789, "12345.6789"}};
  for (const auto& [amount, text] : amounts) {
    EXPECT_EQ(render(kMoneyColumn, le(static_cast<uint64_t>(amount), 8)), text) << amount;
    EXPECT_EQ(render(kSmallMoneyColumn, le(static_cast<uint64_t>(amount), 4)), text) << amount;
  }
}

TEST(ValueDecimal, DigitsAtTheColumnsScale) {
  // 10^38 - 1, the largest magnitude of precision 38, in 16 bytes after the sign byte.
  const Bytes largest{1,    0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x22, 0x8A, 0x09,
                      0x7A, 0xC4, 0x86, 0x5A, 0xA8, 0x4C, 0x3B, 0x4B};
  // A sign byte (1 positive, 0 negative) precedes the little-endian magnitude, which is placed at
  // the column's scale: 9E 02 is 670, which at scale 2 prints 6.70. A magnitude with more digits
  // than the precision (123456 against 4) or a scale above the precision gives empty text rather
  // than a rounded value.
  expectTexts({
      {"pubs discount 6.70", kDiscountColumn, {1, 0x9E, 0x02, 0, 0}, "6.70"},
      {"pubs discount 5.00", kDiscountColumn, {1, 0xF4, 0x01, 0, 0}, "5.00"},
      {"sign byte 0 is negative", kDiscountColumn, {0, 0x9E, 0x02, 0, 0}, "-6.70"},
      {"zero keeps its decimals", kDiscountColumn, {1, 0, 0, 0, 0}, "0.00"},
      {"fewer digits than decimals", {kNumeric, "numeric(5)", 5, 2}, {1, 12, 0, 0, 0}, "0.12"},
      {"fewer digits, negative", {kNumeric, "numeric(5)", 5, 2}, {0, 12, 0, 0, 0}, "-0.12"},
      {"leading zeros after the point", {kNumeric, "numeric(5)", 5, 3}, {1, 5, 0, 0, 0}, "0.005"},
      {"precision 18 in 8 bytes", {kNumeric, "numeric(9)", 18, 4},
       join({{1}, le(123456789012345678, 8)}), "12345678901234.5678"},
      {"38 digits", {kDecimal, "decimal(17)", 38, 0}, largest, std::string(38, '9')},
      {"38 digits, 10 decimals", {kDecimal, "decimal(17)", 38, 10}, largest,
       std::string(28, '9') + "." + std::string(10, '9')},
      {"more digits than the precision", kDiscountColumn, join({{1}, le(123456, 4)}), ""},
      {"scale above the precision", {kDecimal, "decimal(5)", 2, 3}, {1, 5, 0, 0, 0}, ""},
  });
}

TEST(ValueDecimal, SpanLengthBecomesTheBytesTaken) {
  ColumnDescriptor column = describe({kNumeric, "numeric(9)", 18, 4});
  ValueSpan span = initValueSpan(column, kNumeric, nullptr);
  EXPECT_EQ(span.length, 19);
  Bytes bytes = join({{1}, le(5, 8)});
  span.available = static_cast<int64_t>(bytes.size());
  ExactBlock block(bytes);
  // Rendering shrinks length to the bytes actually taken, one sign byte plus 8 for precision 18,
  // and consumed matches, so the caller advances by 9 and not by 19.
  EXPECT_EQ(renderValue(span, block.data(), column), "0.0005");
  EXPECT_EQ(span.consumed, 9);
  EXPECT_EQ(span.length, 9);
}

TEST(ValueFloat, FifteenSignificantDigitsOrMoreWithoutTrailingZeros) {
  // Float prints at least fifteen significant digits, more where fifteen would not give back the
  // same double, and never uses an exponent: 1e20 is written out in full, and 0.1 + 0.2 needs
  // seventeen digits. NaN and both infinities give empty text.
  expectTexts({
      {"0.1", kFloatColumn, doubleBytes(0.1), "0.1"},
      {"-1.5", kFloatColumn, doubleBytes(-1.5), "-1.5"},
      {"123.456", kFloatColumn, doubleBytes(123.456), "123.456"},
      {"2e14 has no point", kFloatColumn, doubleBytes(2e14), "200000000000000"},
      {"1e20 in full", kFloatColumn, doubleBytes(1e20), "100000000000000000000"},
      {"zero", kFloatColumn, doubleBytes(0.0), "0"},
      {"negative exponent", kFloatColumn, doubleBytes(1e-5), "0.00001"},
      {"small negative keeps its digits", kFloatColumn, doubleBytes(-1e-7), "-0.0000001"},
      {"0.1 + 0.2 needs seventeen digits", kFloatColumn, doubleBytes(0.1 + 0.2), "0.30000000000000004"},
      {"pi", kFloatColumn, doubleBytes(3.141592653589793), "3.141592653589793"},
      {"NaN", kFloatColumn, doubleBytes(std::numeric_limits<double>::quiet_NaN()), ""},
      {"infinity", kFloatColumn, doubleBytes(std::numeric_limits<double>::infinity()), ""},
      {"minus infinity", kFloatColumn, doubleBytes(-std::numeric_limits<double>::infinity()), ""},
  });
}

TEST(ValueReal, SixSignificantDigitsOrMoreAndThreeDigitExponents) {
  // Real prints six significant digits or more where needed, but larger and very small values
  // switch to exponent form with three exponent digits: 123456789.0f prints as 1.2345679e+008 and
  // 1e-5f as 1e-005.
  expectTexts({
      {"Northwind discount 0.15", kRealColumn, {0x9A, 0x99, 0x19, 0x3E}, "0.15"},
      {"0.05", kRealColumn, singleBytes(0.05f), "0.05"},
      {"100000", kRealColumn, singleBytes(100000.0f), "100000"},
      {"1234567 needs seven digits", kRealColumn, singleBytes(1234567.0f), "1234567"},
      {"0.1234567 needs seven digits", kRealColumn, singleBytes(0.1234567f), "0.1234567"},
      {"12345678 as a float", kRealColumn, singleBytes(12345678.0f), "12345678"},
      {"123456789 as a float", kRealColumn, singleBytes(123456789.0f), "1.2345679e+008"},
      {"negative exponent shows its value", kRealColumn, singleBytes(1e-5f), "1e-005"},
      {"negative value and exponent", kRealColumn, singleBytes(-2.5e-10f), "-2.5e-010"},
      {"NaN", kRealColumn, singleBytes(std::numeric_limits<float>::quiet_NaN()), ""},
      {"infinity", kRealColumn, singleBytes(std::numeric_limits<float>::infinity()), ""},
  });
}

TEST(ValueDateTime, DatetimeSmalldatetimeAndDate) {
  // datetime ticks are 1/300 second, so 25919999 is the last tick of a day, one tick shows .003
  // and two show .007. Days count from 1900-01-01, and -53690 is 1753-01-01. Days outside 1753 to
  // 9999, a whole day of ticks and negative ticks render a single blank. smalldatetime holds
  // 2-byte minutes, then 2-byte unsigned days, so 1440 minutes is a blank and 65535 days is
  // 2079-06-06.
  expectTexts({
      {"pubs pubdate of PC8888", kDateTimeColumn, {0, 0, 0, 0, 0xBF, 0x86, 0, 0}, "1994-06-12 00:00:00"},
      {"Northwind order date of 10248", kDateTimeColumn, {0, 0, 0, 0, 0xB0, 0x89, 0, 0}, "1996-07-04 00:00:00"},
      {"Northwind birth date of employee 1", kDateTimeColumn, {0, 0, 0, 0, 0xD1, 0x45, 0, 0},
       "1948-12-08 00:00:00"},
      {"last tick of a day", kDateTimeColumn, dateTime(25919999, 0), "1900-01-01 23:59:59.997"},
      {"one tick", kDateTimeColumn, dateTime(1, 0), "1900-01-01 00:00:00.003"},
      {"two ticks", kDateTimeColumn, dateTime(2, 0), "1900-01-01 00:00:00.007"},
      {"a second and a half", kDateTimeColumn, dateTime(450, 0), "1900-01-01 00:00:01.500"},
      {"first datetime day", kDateTimeColumn, dateTime(0, -53690), "1753-01-01 00:00:00"},
      {"day before 1753", kDateTimeColumn, dateTime(0, -53691), " "},
      {"last datetime day", kDateTimeColumn, dateTime(25919999, 2958463), "9999-12-31 23:59:59.997"},
      {"after year 9999", kDateTimeColumn, dateTime(0, 2958464), " "},
      {"a whole day of ticks", kDateTimeColumn, dateTime(25920000, 0), " "},
      {"negative ticks", kDateTimeColumn, dateTime(-1, 0), " "},
      {"smalldatetime last minute", kSmallDateTimeColumn, join({le(1439, 2), le(0, 2)}), "1900-01-01 23:59:00"},
      {"smalldatetime a day of minutes", kSmallDateTimeColumn, join({le(1440, 2), le(0, 2)}), " "},
      {"smalldatetime last day", kSmallDateTimeColumn, join({le(0, 2), le(65535, 2)}), "2079-06-06 00:00:00"},
      {"date first day", kDateColumn, {0, 0, 0}, "0001-01-01"},
      {"date", kDateColumn, le(kDay2020, 3), "2020-01-01"},
      {"date last day", kDateColumn, le(3652058, 3), "9999-12-31"},
      {"date after 9999", kDateColumn, le(3652059, 3), " "},
  });
}

TEST(ValueDateTime, TimeAndDatetime2AtEveryScale) {
  const Bytes date2020 = le(kDay2020, 3);
  // Time counts units of 10^-scale seconds in 3 to 5 bytes as the scale needs, and datetime2 adds
  // a 3-byte day count. 45296789 at scale 3 is 45296.789 s, which is 12:34:56.789. Scale 0 drops
  // the point, a whole day renders a blank, and a byte count that doesn't match the scale gives
  // empty text.
  expectTexts({
      {"time(7)", {kTime, "time(5)", 16, 7}, le(36000ull * 10000000 + 12345, 5), "10:00:00.0012345"},
      {"time(0) has no point", {kTime, "time(3)", 8, 0}, seconds(36000, 0, 3), "10:00:00"},
      {"time(3)", {kTime, "time(4)", 12, 3}, le(86399999, 4), "23:59:59.999"},
      {"time(1)", {kTime, "time(3)", 10, 1}, le(4, 3), "00:00:00.4"},
      {"time(5)", {kTime, "time(5)", 14, 5}, le(1, 5), "00:00:00.00001"},
      {"time of a whole day", {kTime, "time(5)", 16, 7}, seconds(86400, 7, 5), " "},
      {"time bytes that do not fit the scale", {kTime, "time(3)", 16, 7}, le(1, 3), ""},
      {"datetime2(0)", {kDateTime2, "datetime2(6)", 19, 0}, join({seconds(1, 0, 3), date2020}),
       "2020-01-01 00:00:01"},
      {"datetime2(3)", {kDateTime2, "datetime2(7)", 23, 3}, join({le(45296789, 4), date2020}),
       "2020-01-01 12:34:56.789"},
      {"datetime2(7) zero", {kDateTime2, "datetime2(8)", 27, 7}, Bytes(8, 0), "0001-01-01 00:00:00.0000000"},
      {"datetime2 of a length its scale does not have", {kDateTime2, "datetime2(5)", 27, 7}, Bytes(5, 0), ""},
  });
}

TEST(ValueDateTime, DatetimeoffsetShowsLocalTimeAndOffset) {
  const Column scale0{kDateTimeOffset, "datetimeoffset(8)", 26, 0};
  const Column scale7{kDateTimeOffset, "datetimeoffset(10)", 34, 7};
  auto stored = [](const Bytes& time, int64_t day, int64_t offset) {
    return join({time, le(static_cast<uint64_t>(day), 3), offsetMinutes(offset)});
  };
  // The stored time and day are UTC, and the text adds the offset: 36900 s (10:15) plus 330
  // minutes is 15:45, and 22:00 plus 5:30 rolls into the next day. The offset prints with unpadded
  // minutes (+1:0), after one blank at scale 0 and two when a fraction is shown. A result past
  // 9999-12-31 or an offset of 900 minutes renders a blank.
  expectTexts({
      {"offset 330", scale0, stored(seconds(36900, 0, 3), kDay2020, 330), "2020-01-01 15:45:00 +5:30"},
      {"fraction, two blanks, offset 60", scale7, stored(le(369001234567, 5), kDay2020, 60),
       "2020-01-01 11:15:00.1234567  +1:0"},
      {"shift past midnight", scale0, stored(seconds(22 * 3600, 0, 3), kDay2020, 330), "2020-01-02 03:30:00 +5:30"},
      {"negative offset back into last year", scale0, stored(seconds(2 * 3600, 0, 3), kDay2020, -330),
       "2019-12-31 20:30:00 -5:30"},
      {"negative offset under an hour", scale7, stored(le(0, 5), kDay2020, -30),
       "2019-12-31 23:30:00.0000000  -0:30"},
      {"shift beyond 9999-12-31", scale0, stored(seconds(23 * 3600, 0, 3), 3652058, 120), " "},
      {"offset no zone has", scale0, stored(seconds(0, 0, 3), kDay2020, 900), " "},
      {"length that does not fit the scale", scale7, stored(le(0, 3), kDay2020, 0), ""},
  });
}

TEST(ValueBits, NineBitColumnsShareTwoBytes) {
  const ColumnDescriptor bit = describe({kBit, "bit(1)"});
  const Bytes fixed{0xA5, 0x01};
  ExactBlock block(fixed);
  BitCursor cursor;
  int64_t position = 0;
  std::vector<std::string> texts;
  std::vector<int64_t> positions;
  std::vector<int16_t> fixedSizes;
  // The first span loads 0xA5 and consumes it. The next seven consume nothing and take later bits,
  // least significant first (1,0,1,0,0,1,0,1), and the ninth loads 0x01. fixedSize is 1 only for
  // the spans that start a new byte.
  for (int column = 0; column < 9; ++column) {
    ValueSpan span = initValueSpan(bit, kBit, &cursor);
    fixedSizes.push_back(span.fixedSize);
    // Each span sees only the bytes left after those consumed so far.
    span.available = static_cast<int64_t>(fixed.size()) - position;
    texts.push_back(renderValue(span, block.data() + position, bit));
    position += span.consumed;
    positions.push_back(position);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"True", "False", "True", "False", "False", "True", "False",
                                             "True", "True"}));
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 1, 1, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(fixedSizes, (std::vector<int16_t>{1, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(ValueBits, WithoutLengthCursorOrByte) {
  const ColumnDescriptor bit = describe({kBit, "bit(1)"});
  const uint8_t one = 1;
  BitCursor cursor;
  ValueSpan empty = initValueSpan(bit, kBit, &cursor);
  // A zero-length bit renders False without reading the byte.
  empty.length = 0;
  EXPECT_EQ(renderValue(empty, &one, bit), "False");
  // Without a cursor, or with no bytes available, the text is empty; in the latter case nothing is
  // consumed and the cursor stays unloaded.
  ValueSpan noCursor = initValueSpan(bit, kBit, nullptr);
  noCursor.available = 1;
  EXPECT_EQ(renderValue(noCursor, &one, bit), "");
  ValueSpan noByte = initValueSpan(bit, kBit, &cursor);
  noByte.available = 0;
  EXPECT_EQ(renderValue(noByte, &one, bit), "");
  EXPECT_EQ(noByte.consumed, 0);
  EXPECT_FALSE(cursor.loaded);
}

TEST(ValueGuards, FewerBytesThanTheKindNeeds) {
  // Each case supplies fewer bytes than the kind reads, or a char or binary value shorter than its
  // declared width. All give empty text, as do empty varchar and nvarchar values.
  expectTexts({
      {"bigint", kBigIntColumn, Bytes(7, 1), ""},
      {"int", kIntColumn, Bytes(3, 1), ""},
      {"smallint", kSmallIntColumn, Bytes(1, 1), ""},
      {"float", kFloatColumn, Bytes(7, 1), ""},
      {"real", kRealColumn, Bytes(3, 1), ""},
      {"money", kMoneyColumn, Bytes(7, 1), ""},
      {"smallmoney", kSmallMoneyColumn, Bytes(3, 1), ""},
      {"datetime", kDateTimeColumn, Bytes(7, 0), ""},
      {"smalldatetime", kSmallDateTimeColumn, Bytes(3, 0), ""},
      {"date", kDateColumn, Bytes(2, 0), ""},
      {"time(7)", {kTime, "time(5)", 16, 7}, Bytes(4, 0), ""},
      {"datetimeoffset(7)", {kDateTimeOffset, "datetimeoffset(10)", 34, 7}, Bytes(9, 0), ""},
      {"decimal", kDiscountColumn, {1, 0x9E, 0x02, 0}, ""},
      {"uniqueidentifier", {kUniqueIdentifier, "uniqueidentifier(16)"}, Bytes(15, 0), ""},
      {"char(10)", {kChar, "char(10)"}, textBytes("short"), ""},
      {"binary(4)", {kBinary, "binary(4)"}, {1, 2, 3}, ""},
      {"empty nvarchar", {kNVarChar, "nvarchar(80)"}, {}, ""},
      {"empty varchar", {kVarChar, "varchar(80)"}, {}, ""},
  });
}

TEST(ValueGuards, NoDataGivesEmptyText) {
  // Even with four bytes marked available, a null data pointer gives empty text for each kind
  // listed, bit with a cursor included.
  for (int32_t kind : {kInt, kBit, kChar, kNVarChar, kDateTime, kXml, kSqlVariant}) {
    ColumnDescriptor column = describe({kind, "x(4)"});
    BitCursor cursor;
    ValueSpan span = initValueSpan(column, kind, &cursor);
    span.available = 4;
    EXPECT_EQ(renderValue(span, nullptr, column), "") << kind;
  }
}

TEST(ValueGuards, ImageAndUnusedKindsGiveEmptyText) {
  const Bytes bytes{1, 2, 3, 4};
  // For the same four bytes, image and both other kinds give empty text.
  EXPECT_EQ(render({kImage, "image(16)"}, bytes), "");
  EXPECT_EQ(render({kNoSqlType, "x(4)"}, bytes), "");
  EXPECT_EQ(render({12, "x(4)"}, bytes), "");
}

TEST(ValueCompressed, NarrowValuesFromRowCompressedRecords) {
  // The expansion keeps integers at full width; the reader passes the stored length.
  ColumnDescriptor column = describe(kIntColumn);
  ValueSpan span = initValueSpan(column, kInt, nullptr);
  span.compressed = true;
  // The stored length of 1 means only the first byte, 5, is read, though four are available.
  span.length = 1;
  span.available = 4;
  ExactBlock block({5, 0, 0, 0});
  EXPECT_EQ(renderValue(span, block.data(), column), "5");

  // Compressed float and real keep only their high-order bytes, and the missing low bytes read as
  // zero, so F8 3F becomes 1.5 and 3F becomes 0.5.
  EXPECT_EQ(render(kFloatColumn, {0xF8, 0x3F}, true), "1.5");  // high bytes of 1.5
  EXPECT_EQ(render(kRealColumn, {0x3F}, true), "0.5");
  EXPECT_EQ(render({kDateTime2, "datetime2(8)", 27, 7}, Bytes(5, 1), true), "");
}

TEST(ValueXml, ConvertedTextOrABlank) {
  const Bytes document{0xDF, 0xFF, 0x01, 0xB0, 0x04,  // header
                       0xF0, 0x01, 'a', 0,           // name 1 "a"
                       0xEF, 0x00, 0x00, 0x01,       // qname 1
                       0xF8, 0x01,                   // <a>
                       0x11, 0x01, 'x', 0,           // "x"
                       0xF7};                        // </a>
  // The binary XML form is converted back to markup; bytes that can't be parsed render as a single
  // blank, like out-of-range dates.
  EXPECT_EQ(render({kXml, "xml(-1)"}, document), "<a>x</a>");
  EXPECT_EQ(render({kXml, "xml(-1)"}, {0x01, 0x02, 0x03}), " ");
}

}  // namespace
}  // namespace orodorev::test

namespace orodorev::test {
namespace {

// Bytes no server writes for the type: the value is marked unreadable, never shown as a
// made-up one; the values beside them in range stay readable.
TEST(ValueImpossible, ValuesTheirTypeCannotHoldAreMarkedUnreadable) {
  const Column datetime{kDateTime, "datetime(8)"};
  const Column smalldatetime{kSmallDateTime, "smalldatetime(4)"};
  const Column date{kDate, "date(3)"};
  const Column time7{kTime, "time(5)", 16, 7};
  const Column offset0{kDateTimeOffset, "datetimeoffset(8)", 26, 0};
  const Column decimal{kDecimal, "decimal(5)", 5, 2};
  const Column floating{kFloat, "float(8)"};
  const Column real{kReal, "real(4)"};
  struct ImpossibleCase {
    const char* what;
    Column column;
    Bytes bytes;
    bool unreadable;
  };
  // The flag is set for more than blank renders. A decimal over its precision and NaN or infinite
  // floats, which render as empty text in the tests above, are flagged too, as is a decimal sign
  // byte other than 0 or 1.
  const std::vector<ImpossibleCase> cases = {
      {"datetime in range", datetime, join({le(0, 4), le(40000, 4)}), false},
      {"datetime past 9999", datetime, join({le(0, 4), le(0x7FFFFFFF, 4)}), true},
      {"datetime before 1753", datetime, join({le(0, 4), le(static_cast<uint64_t>(-60000), 4)}), true},
      {"datetime ticks past midnight", datetime, join({le(300 * 86400, 4), le(40000, 4)}), true},
      {"smalldatetime minutes past midnight", smalldatetime, join({le(1440, 2), le(100, 2)}), true},
      {"date past 9999-12-31", date, le(3652059, 3), true},
      {"time past midnight", time7, le(864000000000ull, 5), true},
      {"offset beyond fourteen hours", offset0, join({le(0, 3), le(737424, 3), le(900, 2)}), true},
      {"decimal of its precision", decimal, join({le(1, 1), le(99999, 4)}), false},
      {"decimal of more digits than its precision", decimal, join({le(1, 1), le(100000, 4)}), true},
      {"decimal sign byte neither 0 nor 1", decimal, join({le(2, 1), le(5, 4)}), true},
      {"float", floating, doubleBytes(1.5), false},
      {"float not a number", floating, doubleBytes(std::numeric_limits<double>::quiet_NaN()), true},
      {"float infinite", floating, doubleBytes(std::numeric_limits<double>::infinity()), true},
      {"real infinite", real, singleBytes(-std::numeric_limits<float>::infinity()), true},
  };
  // Only span.unreadable is checked, not the text; the in-range cases show that the flag stays
  // clear for valid bytes of the same column.
  for (const ImpossibleCase& c : cases) {
    ColumnDescriptor d = describe(c.column);
    ValueSpan span = initValueSpan(d, c.column.kind, nullptr);
    span.available = static_cast<int64_t>(c.bytes.size());
    ExactBlock block(c.bytes);
    renderValue(span, block.data(), d);
    EXPECT_EQ(span.unreadable, c.unreadable) << c.what;
  }
}

}  // namespace
}  // namespace orodorev::test
