#pragma once
// Two field encodings the tape format's blocks share.
//
// A date: 5 bytes read as one big-endian 40-bit number whose bits are, from the most
// significant, year 14, month 4, day 5, hour 5, minute 6, second 6.
// A string: (size u16, offset u16) naming bytes of UTF-16LE text counted from the
// start of the structure that holds the pair.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/ByteView.h"

namespace orodorev::backup {

constexpr int kTapeDateSize = 5;

struct TapeDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  auto operator<=>(const TapeDate&) const = default;
  // "2011-03-14T10:05:30"
  std::string text() const;
};

// Nothing when the date at `at` is all zeros, lies outside `bytes` or names an
// impossible month, day or time.
std::optional<TapeDate> decodeTapeDate(ByteView bytes, int64_t at);
void encodeTapeDate(const TapeDate& date, uint8_t* out);

// The text named by the (size, offset) pair at `at`; empty when the pair points
// outside `bytes` or the size is odd.
std::string tapeString(ByteView bytes, int64_t at);

}  // namespace orodorev::backup
