#include "rows/ValueRendering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/Text.h"
#include "app/ApplicationState.h"
#include "rows/AfterReturn.h"
#include "rows/BinaryXml.h"
#include "rows/ValueCharacters.h"
#include "rows/ValueDates.h"
#include "rows/ValueNumbers.h"

namespace orodorev {
namespace {

constexpr int32_t kBitsPerByte = 8;
constexpr int32_t kVariantHeaderBytes = 8;  // what the module-text reader skips of a sql_variant
constexpr int16_t kNumericSpanBytes = 19;
// What an xml value that cannot be converted shows, so it differs from an empty document.
const std::string kUnconvertedXmlText = " ";

struct SpanShape {
  int16_t length;
  int16_t fixedSize;
  bool variable;
};

SpanShape shapeOf(const ColumnDescriptor& column, int32_t kind) {
  const int16_t declared = column.declaredLength;
  switch (kind) {
    case kBigInt: case kDateTime: case kDateTime2: case kFloat: return {8, 8, false};
    case kBinary: case kChar: case kDecimal: return {declared, declared, false};
    case kDate: return {3, 3, false};
    case kTime: return {5, 5, false};
    case kDateTimeOffset: return {10, 10, false};
    case kInt: return {4, 4, false};
    case kNChar: case kNVarChar: case kNText: case kSqlVariant: case kText:
    case kHierarchyId: case kGeometry: case kClrType:
      return {declared, declared, column.variable};
    case kSmallInt: return {2, 2, false};
    case kTinyInt: return {1, 1, false};
    case kUniqueIdentifier: return {16, 16, false};
    case kVarBinary: return {declared, 0, true};
    case kVarChar: return {declared, 0, column.variable};
    case kMoney: case kTimestamp: return {8, 8, false};
    case kNumeric: return {kNumericSpanBytes, kNumericSpanBytes, false};
    case kImage: return appState().isSql2000 ? SpanShape{declared, 0, true} : SpanShape{0, 0, false};
    case kSmallDateTime: case kReal: case kSmallMoney: return {4, 4, false};
    case kXml: return {declared, 0, true};
    default: return {0, 0, false};
  }
}

// The first `count` bytes of the value, when the span says they are all there.
std::optional<ValueBytes> bytesOf(const ValueSpan& span, const uint8_t* data, int64_t count) {
  if (span.length < 1 || count < 1 || count > span.available) return std::nullopt;
  return ValueBytes(data, static_cast<size_t>(count));
}

std::optional<ValueBytes> lengthBytes(const ValueSpan& span, const uint8_t* data) {
  return bytesOf(span, data, span.length);
}

// A type of fixed width. Row compression may have stored fewer bytes; the expanded
// record still holds the full width, zero-filled.
std::optional<ValueBytes> fixedWidthBytes(const ValueSpan& span, const uint8_t* data, int64_t width) {
  bool lengthFits = span.length == width || (span.compressed && span.length < width);
  if (!lengthFits) return std::nullopt;
  return bytesOf(span, data, width);
}

// time, datetime2, datetimeoffset, numeric and decimal take the type text's byte
// count. A compressed value shorter than that was stored in a form of its own, which
// this renderer cannot read.
std::optional<ValueBytes> consumedBytes(const ValueSpan& span, const uint8_t* data) {
  if (span.compressed && span.length < span.consumed) return std::nullopt;
  return bytesOf(span, data, span.consumed);
}

std::string orEmpty(const std::optional<ValueBytes>& bytes, std::string (*text)(ValueBytes)) {
  return bytes ? text(*bytes) : std::string();
}

void setIntegerValue(std::string& out, const ValueSpan& span, const uint8_t* data, int64_t width) {
  auto bytes = fixedWidthBytes(span, data, width);
  if (!bytes) return out.clear();
  if (width == 1) return setIntegerText(out, static_cast<int64_t>(readUnsigned(*bytes)));
  setIntegerText(out, readSigned(*bytes));
}

void setMoneyValue(std::string& out, const ValueSpan& span, const uint8_t* data, int64_t width) {
  auto bytes = span.consumed == width ? bytesOf(span, data, width) : std::nullopt;
  if (!bytes) return out.clear();
  setMoneyText(out, readSigned(*bytes));
}

void setDateTimeValue(std::string& out, ValueSpan& span, const uint8_t* data) {
  auto bytes = fixedWidthBytes(span, data, 8);
  if (!bytes) return out.clear();
  setDateTimeText(out, *bytes);
  span.unreadable = out == kOutOfRangeText;
}

// The kinds most tables are full of write their texts straight into the row's string;
// a text made elsewhere and copied in costs more than making it.
bool setInPlace(std::string& out, ValueSpan& span, const uint8_t* data) {
  switch (span.kind) {
    case kBigInt: setIntegerValue(out, span, data, 8); return true;
    case kInt: setIntegerValue(out, span, data, 4); return true;
    case kSmallInt: setIntegerValue(out, span, data, 2); return true;
    case kTinyInt: setIntegerValue(out, span, data, 1); return true;
    case kMoney: setMoneyValue(out, span, data, 8); return true;
    case kSmallMoney: setMoneyValue(out, span, data, 4); return true;
    case kDateTime: setDateTimeValue(out, span, data); return true;
    default: return false;
  }
}

// No float or real the server stores is an infinity or not a number.
template <typename Number>
std::string finiteText(ValueSpan& span, Number value, std::string (*text)(Number)) {
  if (!std::isfinite(value)) {
    span.unreadable = true;
    return {};
  }
  return text(value);
}

std::string floatValue(ValueSpan& span, const uint8_t* data) {
  if (span.compressed && span.length >= 1 && span.length < 8) {
    auto stored = lengthBytes(span, data);
    return stored ? finiteText(span, floatFromHighBytes(*stored), floatText) : std::string();
  }
  auto bytes = fixedWidthBytes(span, data, 8);
  return bytes ? finiteText(span, readDouble(*bytes), floatText) : std::string();
}

std::string realValue(ValueSpan& span, const uint8_t* data) {
  if (span.compressed && span.length >= 1 && span.length < 4) {
    auto stored = lengthBytes(span, data);
    return stored ? finiteText(span, realFromHighBytes(*stored), realText) : std::string();
  }
  auto bytes = fixedWidthBytes(span, data, 4);
  return bytes ? finiteText(span, readSingle(*bytes), realText) : std::string();
}

// The sign byte is 1 (positive) or 0 (negative); the magnitude has no more digits than
// the column's precision allows.
std::string decimalValue(ValueSpan& span, const uint8_t* data, const ColumnDescriptor& column) {
  auto bytes = consumedBytes(span, data);
  if (!bytes) return {};
  std::string text = decimalText((*bytes)[0], bytes->subspan(1), column.precision, column.scale);
  bool possible = (*bytes)[0] <= 1 && (!text.empty() || !decimalShapeKnown(column.precision, column.scale));
  if (!possible) span.unreadable = true;
  return possible ? text : std::string();
}

std::string timeValue(const ValueSpan& span, const uint8_t* data, int scale,
                      std::string (*text)(ValueBytes, int)) {
  auto bytes = consumedBytes(span, data);
  return bytes ? text(*bytes, scale) : std::string();
}

std::string prefixedHex(ValueBytes bytes) { return "0x" + upperHex(bytes); }

std::string unicodeValue(const ValueSpan& span, const uint8_t* data) {
  auto bytes = lengthBytes(span, data);
  if (!bytes) return {};
  // Row compression keeps nchar/nvarchar in SCSU and gives such values an odd length;
  // an even length means the value was kept as UTF-16LE.
  if (span.compressed && bytes->size() % 2 == 1) return scsuText(*bytes);
  return utf16Text(*bytes);
}

std::string xmlValue(ValueSpan& span, const uint8_t* data) {
  auto bytes = lengthBytes(span, data);
  if (!bytes) return {};
  std::string text = convertXmlValue(bytes->data(), static_cast<int32_t>(bytes->size()));
  if (!text.empty()) return text;
  span.unreadable = true;
  return kUnconvertedXmlText;
}

// What the module-text reader hands over of a sql_variant: the value after its
// 8-byte header, of unknown base type.
std::string variantTailValue(ValueSpan& span, const uint8_t* data) {
  int32_t remaining = span.length - kVariantHeaderBytes;
  span.length = static_cast<int16_t>(std::max(remaining, -1));
  if (remaining < 1) return {};
  return orEmpty(lengthBytes(span, data), halfZeroText);
}

std::string bitValue(ValueSpan& span, const uint8_t* data) {
  if (span.length <= 0) return "False";
  span.consumed = 0;
  BitCursor* cursor = span.bitCursor;
  if (span.length != 1 || cursor == nullptr) return {};
  if (cursor->nextBit < 0 || cursor->nextBit >= kBitsPerByte) cursor->loaded = false;
  bool loadsByte = !cursor->loaded;
  if (loadsByte) {
    if (span.available < 1) return {};
    cursor->currentByte = data[0];
    cursor->nextBit = 0;
    cursor->loaded = true;
  }
  cursor->newByte = loadsByte;
  span.fixedSize = loadsByte ? 1 : 0;
  span.consumed = loadsByte ? 1 : 0;
  bool bit = (cursor->currentByte >> cursor->nextBit) & 1;
  ++cursor->nextBit;
  return bit ? "True" : "False";
}

// A date or time out of its type's range is no value of the type.
std::string inRange(ValueSpan& span, std::string text) {
  if (text == kOutOfRangeText) span.unreadable = true;
  return text;
}

// 8-bit text in a multi-byte code page that has a sequence it holds no character for is
// damage; the conversion of the value just made says so.
std::string checkedText(ValueSpan& span, std::string text) {
  if (takeInvalidTextFlag()) span.unreadable = true;
  return text;
}

// Every kind but those setInPlace writes (integers, money, datetime).
std::string renderByKind(ValueSpan& span, const uint8_t* data, const ColumnDescriptor& column) {
  switch (span.kind) {
    case kBit: return bitValue(span, data);
    case kBinary: case kTimestamp: case kHierarchyId: case kClrType:
      return orEmpty(lengthBytes(span, data), prefixedHex);
    case kVarBinary: case kGeometry: return orEmpty(lengthBytes(span, data), upperHex);
    case kChar: {
      auto bytes = lengthBytes(span, data);
      if (!bytes) return {};
      takeInvalidTextFlag();
      return checkedText(span, charColumnText(*bytes, column.collationId));
    }
    case kVarChar: case kText: {
      auto bytes = lengthBytes(span, data);
      if (!bytes) return {};
      takeInvalidTextFlag();
      return checkedText(span, varcharColumnText(*bytes, column.collationId));
    }
    case kNChar: case kNVarChar: return unicodeValue(span, data);
    case kNText: return orEmpty(lengthBytes(span, data), utf16Text);
    case kSqlVariant: return variantTailValue(span, data);
    case kSmallDateTime: return inRange(span, orEmpty(fixedWidthBytes(span, data, 4), smallDateTimeText));
    case kDate: return inRange(span, orEmpty(fixedWidthBytes(span, data, 3), dateText));
    case kTime: return inRange(span, timeValue(span, data, column.scale, timeText));
    case kDateTime2: return inRange(span, timeValue(span, data, column.scale, dateTime2Text));
    case kDateTimeOffset: return inRange(span, timeValue(span, data, column.scale, dateTimeOffsetText));
    case kUniqueIdentifier: return orEmpty(fixedWidthBytes(span, data, 16), guidText);
    case kFloat: return floatValue(span, data);
    case kReal: return realValue(span, data);
    case kNumeric: case kDecimal: return decimalValue(span, data, column);
    case kXml: return xmlValue(span, data);
    default: return {};  // image values are read as large values; 12 and 18 never occur
  }
}

bool lengthBecomesConsumed(int32_t kind) {
  switch (kind) {
    case kDate: case kTime: case kDateTime2: case kDateTimeOffset: case kUniqueIdentifier:
    case kMoney: case kNumeric: case kDecimal: case kSmallMoney: case kTimestamp:
      return true;
    default:
      return false;
  }
}

}  // namespace

ValueSpan initValueSpan(const ColumnDescriptor& column, int32_t kind, BitCursor* cursor) {
  ValueSpan span;
  span.kind = kind;
  SpanShape shape = shapeOf(column, kind);
  span.length = shape.length;
  span.fixedSize = shape.fixedSize;
  span.variable = shape.variable;
  if (kind == kBit) {
    span.length = 1;
    span.bitCursor = cursor;
    bool startsByte = cursor == nullptr || cursor->nextBit == kBitsPerByte;
    span.fixedSize = startsByte ? 1 : 0;
    if (cursor != nullptr) cursor->newByte = startsByte;
  }
  return span;
}

void setRenderedValue(std::string& out, ValueSpan& span, const uint8_t* data, const ColumnDescriptor& column) {
  if (data == nullptr) return out.clear();
  if (span.variable) span.available = span.length;
  if (span.consumed == 0) span.consumed = column.typeBytes;
  AfterReturn consumedLength([&span] {
    if (lengthBecomesConsumed(span.kind)) span.length = static_cast<int16_t>(span.consumed);
  });
  if (!setInPlace(out, span, data)) out = renderByKind(span, data, column);
}

std::string renderValue(ValueSpan& span, const uint8_t* data, const ColumnDescriptor& column) {
  std::string text;
  setRenderedValue(text, span, data, column);
  return text;
}

}  // namespace orodorev
