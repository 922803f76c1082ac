#include "export/ValueForms.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "catalog/ValueKind.h"

namespace orodorev {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string quoted(std::string_view text, bool unicode) {
  std::string literal = unicode ? "N'" : "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

std::string withLength(const char* name, int32_t length, int32_t divisor) {
  if (length < 0) return std::string(name) + "(max)";
  int32_t n = length / divisor;
  return std::string(name) + "(" + std::to_string(n < 1 ? 1 : n) + ")";
}

std::string withScale(const char* name, uint8_t scale) {
  return std::string(name) + "(" + std::to_string(scale > 7 ? 7 : scale) + ")";
}

// "+5:30" or "+-5:-30" as the readers write an offset -> "+05:30", "-05:30".
std::string isoOffset(std::string_view offset) {
  int sign = offset.find('-') == std::string_view::npos ? 1 : -1;
  int hours = 0, minutes = 0;
  size_t colon = offset.find(':');
  auto number = [](std::string_view digits) {
    int value = 0;
    for (char c : digits)
      if (isDigit(c)) value = value * 10 + (c - '0');
    return value;
  };
  hours = number(offset.substr(0, colon));
  if (colon != std::string_view::npos) minutes = number(offset.substr(colon + 1));
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", sign < 0 ? '-' : '+', hours, minutes);
  return text;
}

}  // namespace

ValueClass valueClassOf(int32_t kind) {
  switch (kind) {
    case kBigInt: case kInt: case kSmallInt: case kTinyInt: return ValueClass::Integer;
    case kBit: return ValueClass::Bit;
    case kMoney: case kSmallMoney: case kNumeric: case kDecimal: return ValueClass::Exact;
    case kFloat: case kReal: return ValueClass::Approximate;
    case kBinary: case kVarBinary: case kImage: case kTimestamp: case kHierarchyId: case kGeometry: case kClrType:
      return ValueClass::Binary;
    case kDateTime: case kSmallDateTime: case kDateTime2: return ValueClass::DateTime;
    case kDate: return ValueClass::Date;
    case kTime: return ValueClass::Time;
    case kDateTimeOffset: return ValueClass::DateTimeOffset;
    case kNChar: case kNVarChar: case kNText: case kXml: case kSqlVariant: return ValueClass::UnicodeText;
    default: return ValueClass::Text;
  }
}

std::optional<std::vector<uint8_t>> hexBytes(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t k = 0; k < text.size(); k += 2) {
    int high = hexDigit(text[k]), low = hexDigit(text[k + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

bool isIntegerText(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

bool isDecimalText(std::string_view text) {
  size_t point = text.find('.');
  if (point == std::string_view::npos) return isIntegerText(text);
  std::string_view fraction = text.substr(point + 1);
  for (char c : fraction)
    if (!isDigit(c)) return false;
  return isIntegerText(text.substr(0, point));
}

std::optional<double> approximateValue(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string isoDateTime(std::string_view text) {
  std::string iso(text);
  size_t blank = iso.find(' ');
  if (blank == 10) iso[blank] = 'T';
  size_t offset = iso.find(" +");
  if (offset != std::string::npos) {
    std::string dateTime = iso.substr(0, offset);
    while (!dateTime.empty() && dateTime.back() == ' ') dateTime.pop_back();
    return dateTime + isoOffset(std::string_view(iso).substr(offset + 2));
  }
  return iso;
}

std::string sqlTypeName(const ExportColumn& column) {
  switch (column.kind) {
    case kBigInt: return "bigint";
    case kBinary: return withLength("binary", column.length, 1);
    case kBit: return "bit";
    case kChar: return withLength("char", column.length, 1);
    case kDateTime: return "datetime";
    case kDate: return "date";
    case kTime: return withScale("time", column.scale);
    case kDateTime2: return withScale("datetime2", column.scale);
    case kDateTimeOffset: return withScale("datetimeoffset", column.scale);
    case kInt: return "int";
    case kNChar: return withLength("nchar", column.length, 2);
    case kNVarChar: return withLength("nvarchar", column.length, 2);
    case kSmallInt: return "smallint";
    case kTinyInt: return "tinyint";
    case kUniqueIdentifier: return "uniqueidentifier";
    case kVarBinary: return withLength("varbinary", column.length, 1);
    case kVarChar: return withLength("varchar", column.length, 1);
    case kNText: return "ntext";
    case kSqlVariant: return "sql_variant";
    case kMoney: return "money";
    case kFloat: return "float";
    case kNumeric: case kDecimal: {
      std::string name = column.kind == kNumeric ? "numeric" : "decimal";
      uint8_t precision = column.precision >= 1 && column.precision <= 38 ? column.precision : 38;
      return name + "(" + std::to_string(precision) + "," + std::to_string(std::min(column.scale, precision)) + ")";
    }
    case kImage: return "image";
    case kText: return "text";
    case kSmallDateTime: return "smalldatetime";
    case kReal: return "real";
    case kSmallMoney: return "smallmoney";
    case kTimestamp: return "binary(8)";  // a timestamp column cannot take the stored values back
    case kHierarchyId: return "hierarchyid";
    case kGeometry: return "geometry";
    case kXml: return "xml";
    default: return "varbinary(max)";
  }
}

std::string sqlLiteral(const ExportColumn& column, const ExportValue& value) {
  if (value.isNull) return "NULL";
  std::string_view text = value.text;
  switch (valueClassOf(column.kind)) {
    case ValueClass::Integer:
      return isIntegerText(text) ? std::string(text) : "NULL";
    case ValueClass::Bit:
      if (text == "True") return "1";
      return text == "False" ? "0" : "NULL";
    case ValueClass::Exact:
      return isDecimalText(text) ? std::string(text) : "NULL";
    case ValueClass::Approximate:
      return approximateValue(text) ? std::string(text) : "NULL";
    case ValueClass::Binary: {
      auto bytes = hexBytes(text);
      if (!bytes || text.empty()) return "NULL";
      std::string literal = "0x";
      literal.append(text.substr(text.rfind("0x", 0) == 0 ? 2 : 0));
      return literal;
    }
    case ValueClass::DateTime: case ValueClass::Date: case ValueClass::Time: case ValueClass::DateTimeOffset:
      if (text.empty() || text == " ") return "NULL";
      return quoted(isoDateTime(text), false);
    case ValueClass::UnicodeText:
      return quoted(text, true);
    case ValueClass::Text:
      return quoted(text, !isAscii(text));
  }
  return "NULL";
}

std::string bracketed(std::string_view name) {
  std::string text = "[";
  for (char c : name) {
    text += c;
    if (c == ']') text += ']';
  }
  return text + "]";
}

}  // namespace orodorev
