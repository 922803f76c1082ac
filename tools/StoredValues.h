#pragma once
// The stored bytes of generated values.
//
// Plain records: fixed-length columns little-endian at their width (datetime: u32
//   1/300-second ticks | i32 days since 1900; datetime2(7): 5 bytes of 100 ns units of
//   the day | 3 bytes of days since 0001-01-01; decimal: sign byte, 1 positive, and the
//   magnitude); character values in UTF-16LE (nvarchar, ntext) or code page 1252.
// Row-compressed records: integer-like values (int, money, datetime as the 8-byte
//   integer of its plain form) in the fewest big-endian bytes of their two's complement,
//   top bit flipped (5 is 0x85, -1 is 0x7F); character values as in plain records,
//   except nvarchar values whose SCSU form is shorter and of odd length, kept in SCSU.

#include <cstdint>
#include <string>

#include "tools/ByteWriter.h"
#include "tools/GeneratedTables.h"

namespace orodorev::sample {

// Writes the plain form of a fixed-length value (not bit) at `at`.
void storeFixed(const ColumnDefinition& column, const GeneratedValue& value, uint8_t* at);

// Appends the plain form of a character value.
void appendCharacters(const ColumnDefinition& column, const std::string& utf8, Bytes& out);

// The row-compressed form of a value that is not NULL; empty for a value stored
// without bytes (zero, an empty text).
void compressedForm(const ColumnDefinition& column, const GeneratedValue& value, std::string& out);

bool isIntegerLike(ColumnType type);

}  // namespace orodorev::sample
