/*
 * Decodes and encodes the packed 5-byte dates and reads the (size, offset) UTF-16LE strings of
 * tape blocks; decoding checks bounds and field ranges, and encodeTapeDate packs the fields back
 * without checking them.
 */
#include "backup/TapeFields.h"

#include <cstdio>

#include "app/Text.h"

namespace orodorev::backup {
namespace {

constexpr int kLastMonth = 12;
constexpr int kLastDay = 31;
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
constexpr int kLastSecond = 59;

// Takes `bits` bits starting at bit `lowBit`; e.g. the month is bits 22 to 25 of the 40-bit
// number.
uint64_t field(uint64_t packed, int lowBit, int bits) { return (packed >> lowBit) & ((uint64_t{1} << bits) - 1); }

}  // namespace

std::string TapeDate::text() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  return buffer;
}

std::optional<TapeDate> decodeTapeDate(ByteView bytes, int64_t at) {
  if (!bytes.holds(at, kTapeDateSize)) return std::nullopt;
  uint64_t packed = 0;
  // Bytes go in most significant first, so the byte at `at` holds the top bits of the year.
  for (int k = 0; k < kTapeDateSize; ++k) packed = (packed << 8) | bytes.u8(at + k);
  if (packed == 0) return std::nullopt;
  TapeDate date;
  date.year = static_cast<int>(field(packed, 26, 14));
  date.month = static_cast<int>(field(packed, 22, 4));
  date.day = static_cast<int>(field(packed, 17, 5));
  date.hour = static_cast<int>(field(packed, 12, 5));
  date.minute = static_cast<int>(field(packed, 6, 6));
  date.second = static_cast<int>(field(packed, 0, 6));
  // The day is checked only against 1 to 31, whatever the month, and the year is taken as it
  // stands.
  if (date.month < 1 || date.month > kLastMonth || date.day < 1 || date.day > kLastDay || date.hour > kLastHour ||
      date.minute > kLastMinute || date.second > kLastSecond)
    return std::nullopt;
  return date;
}

void encodeTapeDate(const TapeDate& date, uint8_t* out) {
  uint64_t packed = (static_cast<uint64_t>(date.year) << 26) | (static_cast<uint64_t>(date.month) << 22) |
                    (static_cast<uint64_t>(date.day) << 17) | (static_cast<uint64_t>(date.hour) << 12) |
                    (static_cast<uint64_t>(date.minute) << 6) | static_cast<uint64_t>(date.second);
  // Writes the low byte into the last place, so the bytes come out big-endian in the order
  // decodeTapeDate reads them.
  for (int k = kTapeDateSize - 1; k >= 0; --k, packed >>= 8) out[k] = static_cast<uint8_t>(packed);
}

std::string tapeString(ByteView bytes, int64_t at) {
  int64_t size = bytes.u16(at);
  int64_t offset = bytes.u16(at + 2);
  // The size counts bytes, so it must be even to hold whole UTF-16 units; the offset counts from
  // the start of `bytes`.
  if (!bytes.holds(at, 4) || size % 2 != 0 || !bytes.holds(offset, size)) return {};
  return utf16leToUtf8(bytes.data() + offset, static_cast<size_t>(size / 2), true);
}

}  // namespace orodorev::backup
