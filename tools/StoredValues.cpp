/*
 * Turns generated values into the bytes a record stores. storeFixed writes fixed-length columns in
 * place. appendCharacters appends text as UTF-16LE or code page 1252, and compressedForm falls
 * back to it when a text has no shorter form. A datetime becomes the same 64-bit integer in both
 * record forms.
 */
#include "tools/StoredValues.h"

#include <algorithm>
#include <stdexcept>

#include "tools/ValueEncoding.h"

namespace orodorev::sample {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerSecond = 300;
constexpr int64_t kUnitsPerDay = 864000000000;

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void putLittleEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

// The plain datetime as one 64-bit integer: days in the high half, ticks in the low.
int64_t dateTimeInteger(int64_t secondsSince1900) {
  // Seconds split into whole days and the rest, and the rest is counted in 1/300-second ticks:
  // 86401 seconds gives days 1 and ticks 300, so the integer is 0x10000012C.
  int64_t days = secondsSince1900 / kSecondsPerDay;
  int64_t ticks = secondsSince1900 % kSecondsPerDay * kTicksPerSecond;
  return static_cast<int64_t>((static_cast<uint64_t>(days) << 32) | static_cast<uint32_t>(ticks));
}

void appendCompressedInteger(int64_t value, std::string& out) {
  // Finds the fewest bytes, at most 8, whose signed range holds the value: 200 needs 2 bytes,
  // because one byte holds only -128 to 127.
  int bytes = 1;
  while (bytes < 8) {
    int64_t limit = int64_t{1} << (8 * bytes - 1);
    if (value >= -limit && value < limit) break;
    ++bytes;
  }
  // Writes big-endian bytes, then flips the top bit of the first one: 200 is 0x00 0xC8 and becomes
  // 0x80 0xC8.
  for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>(static_cast<uint64_t>(value) >> (8 * k));
  out[out.size() - static_cast<size_t>(bytes)] ^= static_cast<char>(0x80);
}

// SCSU starts in single-byte mode with the Latin-1 window: printable ASCII is itself.
bool scsuFits(const std::string& text) {
  // Only odd-length printable ASCII passes; those bytes are their own SCSU form, half the length
  // of their UTF-16LE form.
  return text.size() % 2 == 1 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

bool isIntegerLike(ColumnType type) {
  return type == ColumnType::Int || type == ColumnType::Money || type == ColumnType::DateTime;
}

void storeFixed(const ColumnDefinition& column, const GeneratedValue& value, uint8_t* at) {
  switch (column.type) {
    case ColumnType::Int: putLittleEndian(at, static_cast<uint64_t>(value.number), 4); return;
    case ColumnType::Money: putLittleEndian(at, static_cast<uint64_t>(value.number), 8); return;
    case ColumnType::DateTime: putLittleEndian(at, static_cast<uint64_t>(dateTimeInteger(value.number)), 8); return;
    case ColumnType::DateTime2:
      // value.number counts 100 ns units from the start of 0001-01-01, so kUnitsPerDay + 5 stores
      // time 5 and day 1.
      putLittleEndian(at, static_cast<uint64_t>(value.number % kUnitsPerDay), 5);
      putLittleEndian(at + 5, static_cast<uint64_t>(value.number / kUnitsPerDay), 3);
      return;
    case ColumnType::UniqueIdentifier: uniqueIdentifierBytes(value.number, at); return;
    case ColumnType::Decimal: {
      // Zero counts as positive. At most 8 magnitude bytes are written and the rest is
      // zero-filled: precision 20 (13 bytes) gets 8 magnitude bytes and 4 zeros.
      at[0] = value.number < 0 ? 0 : 1;
      uint64_t magnitude = value.number < 0 ? 0 - static_cast<uint64_t>(value.number) : static_cast<uint64_t>(value.number);
      int bytes = decimalStorageBytes(column.precision) - 1;
      std::fill(at + 1, at + 1 + bytes, uint8_t{0});
      putLittleEndian(at + 1, magnitude, std::min(bytes, 8));
      return;
    }
    default: throw std::invalid_argument(column.name + " has no fixed-length form");
  }
}

void appendCharacters(const ColumnDefinition& column, const std::string& utf8, Bytes& out) {
  bool unicode = column.type == ColumnType::NVarChar || column.type == ColumnType::NText;
  if (!isAscii(utf8)) {
    Bytes converted = unicode ? utf16le(utf8) : windows1252(utf8);
    out.insert(out.end(), converted.begin(), converted.end());
    return;
  }
  // ASCII needs no conversion: each byte is its own code page 1252 byte, and its UTF-16LE unit is
  // that byte followed by 0.
  for (char c : utf8) {
    out.push_back(static_cast<uint8_t>(c));
    if (unicode) out.push_back(0);
  }
}

void compressedForm(const ColumnDefinition& column, const GeneratedValue& value, std::string& out) {
  out.clear();
  switch (column.type) {
    case ColumnType::Int:
    case ColumnType::Money:
      // A zero leaves out empty, stored without bytes.
      if (value.number != 0) appendCompressedInteger(value.number, out);
      return;
    case ColumnType::DateTime:
      if (value.number != 0) appendCompressedInteger(dateTimeInteger(value.number), out);
      return;
    case ColumnType::VarChar:
      // ASCII is the same in code page 1252, so the text itself is the stored form; other text
      // falls to the plain conversion below.
      if (isAscii(value.text)) {
        out = value.text;
        return;
      }
      break;
    case ColumnType::NVarChar:
      if (scsuFits(value.text)) {
        out = value.text;
        return;
      }
      break;
    default: throw std::invalid_argument(column.name + ": no compressed form written for this type");
  }
  Bytes plain;
  appendCharacters(column, value.text, plain);
  out.assign(plain.begin(), plain.end());
}

}  // namespace orodorev::sample
