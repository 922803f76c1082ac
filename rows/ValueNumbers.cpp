/*
 * Turns the stored bytes of numeric and uniqueidentifier values into text that does not depend on
 * any locale. Integers are read little-endian and may be sign-extended. Integer and money text is
 * written into the caller's string, which is sized exactly before its digits are written. Float
 * and real try more and more significant digits until std::from_chars reads the text back as the
 * same number. Decimals are gathered into a 128-bit magnitude and then split at the scale. Nothing
 * is kept between calls.
 */
#include "rows/ValueNumbers.h"
#include "app/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace orodorev {
namespace {

constexpr int kMaxDecimalPrecision = 38;
constexpr size_t kMaxMagnitudeBytes = 16;
constexpr int kFloatSignificantDigits = 15;
constexpr int kFloatMaxSignificantDigits = 17;  // enough to tell any two doubles apart
constexpr int kFloatFallbackDecimals = 6;
constexpr int kRealSignificantDigits = 6;
constexpr int kRealMaxSignificantDigits = 9;  // enough to tell any two floats apart
constexpr size_t kExponentDigits = 3;
// Fixed notation of the smallest subnormal double needs some 340 digits.
constexpr size_t kFixedTextCapacity = 1024;

// Values that fit 64 bits go through to_chars, so 0 gives "0". Larger values are divided by 10 and
// written from the end of the buffer towards its start.
std::string digitsOf(unsigned __int128 value) {
  if (value <= UINT64_MAX) {
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, static_cast<uint64_t>(value)).ptr);
  }
  char digits[40];  // 2^128 has 39 digits
  char* start = std::end(digits);
  while (value != 0) {
    *--start = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  }
  return std::string(start, std::end(digits));
}

void removeTrailingZeros(std::string& text) {
  if (text.find('.') == std::string::npos) return;
  // The point check matters: without it "100" would lose its zeros. "12.500" becomes "12.5", and
  // "12.000" becomes "12." and then "12".
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
}

// "1.5e+06" -> "1.5e+006": the exponent always has three digits.
void widenExponent(std::string& text) {
  size_t e = text.find('e');
  if (e == std::string::npos || e + 2 > text.size()) return;
  // The digit count starts after the 'e' and its sign. For "1.5e+06", e is 3 and digits is 7 - 5 =
  // 2, so one '0' is inserted.
  size_t digits = text.size() - (e + 2);
  if (digits < kExponentDigits) text.insert(e + 2, kExponentDigits - digits, '0');
}

int floatDecimals(double value, int significantDigits) {
  double magnitude = std::fabs(value);
  if (magnitude == 0) return kFloatFallbackDecimals;
  // Decimals are the significant digits minus the digits before the point. For 123.456 at 15
  // digits, ceil(log10) is 3, giving 12 decimals. A value of 10^15 or more makes this negative, so
  // 6 decimals are used instead. Zero also gets 6, which trailing-zero removal turns into "0".
  int decimals = significantDigits - static_cast<int>(std::ceil(std::log10(magnitude)));
  return decimals < 0 ? kFloatFallbackDecimals : decimals;
}

template <typename Number>
bool readsBackAs(const std::string& text, Number value) {
  Number back{};
  // The text counts only when it parses without error and gives back exactly `value`.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
  return error == std::errc() && back == value;
}

template <typename Number, size_t Width>
Number fromHighBytes(ValueBytes stored) {
  std::array<uint8_t, Width> bytes{};
  size_t count = stored.size() < Width ? stored.size() : Width;
  // The stored bytes go to the top of a zeroed array. Two stored bytes for a double fill bytes[6]
  // and bytes[7], and bytes 0 to 5 stay zero. Only the first Width bytes are used.
  std::memcpy(bytes.data() + Width - count, stored.data(), count);
  Number value;
  std::memcpy(&value, bytes.data(), Width);
  return value;
}

}  // namespace

uint64_t readUnsigned(ValueBytes bytes) {
  uint64_t value = 0;
  // The loop runs from the last byte down, so bytes[0] ends up lowest. Empty input gives 0. With
  // more than 8 bytes, only the first 8 survive.
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

int64_t readSigned(ValueBytes bytes) {
  if (bytes.empty() || bytes.size() > 8) return 0;
  uint64_t value = readUnsigned(bytes);
  size_t bits = 8 * bytes.size();
  // For {0xFE, 0xFF}, bits is 16 and the top bit is set. The value becomes 0xFF...FFFE, which is
  // -2. The bits < 64 test keeps the shift below the type's width.
  if (bits < 64 && (bytes.back() & 0x80)) value |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(value);
}

namespace {

size_t decimalDigits(uint64_t value) {
  size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// Sign and digits of a magnitude, then `tail` more characters the caller writes at the
// returned position.
char* writeSignedDigits(std::string& out, bool negative, uint64_t magnitude, size_t tail) {
  size_t digits = decimalDigits(magnitude);
  // The string is sized to sign, digits and tail, so to_chars exactly fills the digit part. The
  // returned pointer is where the caller's tail begins.
  out.resize(static_cast<size_t>(negative) + digits + tail);
  char* at = out.data();
  if (negative) *at++ = '-';
  return std::to_chars(at, at + digits, magnitude).ptr;
}

uint64_t magnitudeOf(int64_t value) {
  // Negating in unsigned arithmetic gives INT64_MIN a magnitude of 9223372036854775808 without
  // signed overflow.
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

}  // namespace

void setIntegerText(std::string& out, int64_t value) {
  writeSignedDigits(out, value < 0, magnitudeOf(value), 0);
}

void setMoneyText(std::string& out, int64_t tenThousandths) {
  uint64_t magnitude = magnitudeOf(tenThousandths);
  // For -12345, the whole part is 1 and the tail is 5 characters. This gives "-1.", then the
  // fraction 2345 digit by digit: "-1.2345". For -5 it gives "-0.0005".
  char* at = writeSignedDigits(out, tenThousandths < 0, magnitude / 10000, 5);
  *at++ = '.';
  uint64_t fraction = magnitude % 10000;
  for (uint64_t unit = 1000; unit > 0; unit /= 10) *at++ = static_cast<char>('0' + fraction / unit % 10);
}

std::string integerText(int64_t value) {
  std::string text;
  setIntegerText(text, value);
  return text;
}

std::string moneyText(int64_t tenThousandths) {
  std::string text;
  setMoneyText(text, tenThousandths);
  return text;
}

// Fixed notation with 15 significant digits, or more where 15 would read back as
// another double: a shown value is never a rounded one.
std::string floatText(double value) {
  if (!std::isfinite(value)) return {};
  std::array<char, kFixedTextCapacity> buffer;
  std::string text;
  // When no digit count reads back, the 17-digit attempt is returned.
  for (int digits = kFloatSignificantDigits; digits <= kFloatMaxSignificantDigits; ++digits) {
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, floatDecimals(value, digits));
    if (error != std::errc()) return {};
    text.assign(buffer.data(), end);
    removeTrailingZeros(text);
    if (readsBackAs(text, value)) break;
  }
  return text;
}

// Six significant digits, or as many more as it takes to read back as the same float.
std::string realText(float value) {
  if (!std::isfinite(value)) return {};
  std::array<char, 64> buffer;
  std::string text;
  for (int digits = kRealSignificantDigits; digits <= kRealMaxSignificantDigits; ++digits) {
    // The float is formatted as a double in general notation, and the read-back is checked as a
    // float.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<double>(value), std::chars_format::general, digits);
    if (error != std::errc()) return {};
    text.assign(buffer.data(), end);
    if (readsBackAs(text, value)) break;
  }
  widenExponent(text);
  return text;
}

double floatFromHighBytes(ValueBytes stored) { return fromHighBytes<double, 8>(stored); }
float realFromHighBytes(ValueBytes stored) { return fromHighBytes<float, 4>(stored); }
double readDouble(ValueBytes bytes) { return floatFromHighBytes(bytes); }
float readSingle(ValueBytes bytes) { return realFromHighBytes(bytes); }

bool decimalShapeKnown(uint8_t precision, uint8_t scale) {
  return precision >= 1 && precision <= kMaxDecimalPrecision && scale <= precision;
}

std::string decimalText(uint8_t signByte, ValueBytes magnitude, uint8_t precision, uint8_t scale) {
  if (!decimalShapeKnown(precision, scale)) return {};
  if (magnitude.size() > kMaxMagnitudeBytes) return {};
  unsigned __int128 value = 0;
  // At most 16 bytes are gathered, so the 128-bit value cannot overflow.
  for (size_t i = magnitude.size(); i-- > 0;) value = (value << 8) | magnitude[i];
  std::string digits = digitsOf(value);
  if (digits.size() > precision) return {};
  // Padding leaves at least one digit before the point. "5" at scale 3 becomes "0005", and whole
  // is 1, giving "0.005".
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  size_t whole = digits.size() - scale;
  std::string text;
  text.reserve(digits.size() + 2);
  // Only a sign byte of 0 is negative; any other value is shown as positive.
  if (signByte == 0) text += '-';
  text.append(digits, 0, whole);
  if (scale > 0) {
    text += '.';
    text.append(digits, whole, std::string::npos);
  }
  return text;
}


std::string guidText(ValueBytes bytes) {
  if (bytes.size() != 16) return {};
  // The first four bytes are reversed, then each of the next two pairs is swapped. The last eight
  // bytes keep their stored order.
  const std::array<uint8_t, 16> order{3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::array<uint8_t, 16> shown;
  for (size_t i = 0; i < order.size(); ++i) shown[i] = bytes[order[i]];
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // 32 hex digits plus 4 dashes. The dashes are preset, and the digit loop steps over them.
  std::string text(36, '-');
  size_t at = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;  // the dashes after 8, 4, 4 and 4 digits
    text[at++] = kDigits[shown[i] >> 4];
    text[at++] = kDigits[shown[i] & 0x0F];
  }
  return text;
}

}  // namespace orodorev
