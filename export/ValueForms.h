#pragma once
// The value texts of the row readers in the forms other tools read: T-SQL literals and
// types, typed values for SQLite. A text that does not have its type's form (a value
// that could not be read shows as an empty text) becomes NULL rather than a made-up
// value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportTable.h"
#include "export/ExportWriter.h"

namespace orodorev {

enum class ValueClass { Integer, Bit, Exact, Approximate, Binary, DateTime, Date, Time, DateTimeOffset, Text, UnicodeText };

ValueClass valueClassOf(int32_t kind);

// 0x0A1B, or the hex digits alone; nothing when the text is not hex.
std::optional<std::vector<uint8_t>> hexBytes(std::string_view text);

// Whether a text is a whole number, or a decimal number, as the readers write them.
bool isIntegerText(std::string_view text);
bool isDecimalText(std::string_view text);
std::optional<double> approximateValue(std::string_view text);

// "1996-07-04 00:00:00" -> "1996-07-04T00:00:00"; a datetimeoffset's "+5:30" -> "+05:30".
std::string isoDateTime(std::string_view text);

// The column's type as CREATE TABLE states it, for example nvarchar(40) or decimal(10,2).
std::string sqlTypeName(const ExportColumn& column);

// A T-SQL literal: NULL, a number, N'text' with quotes doubled, 0x binary, an ISO date.
std::string sqlLiteral(const ExportColumn& column, const ExportValue& value);

// [name] with closing brackets doubled.
std::string bracketed(std::string_view name);

}  // namespace orodorev
