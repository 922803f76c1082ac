#include "rows/ValueDates.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace orodorev {
namespace {

// Day numbers count from 0001-01-01 = day 0.
constexpr int64_t kDay1900 = 693595;
constexpr int64_t kDay1753 = 639905;  // first day a datetime can hold
constexpr int64_t kDay1970 = 719162;
constexpr int64_t kLastDay = 3652058;  // 9999-12-31
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerSecond = 300;  // datetime's 1/300-second ticks
constexpr int64_t kDateBytes = 3;
constexpr int64_t kOffsetBytes = 2;
constexpr int kMaxScale = 7;
constexpr int kMaxOffsetMinutes = 14 * 60;

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Proleptic Gregorian date of a day number (H. Hinnant's civil_from_days).
CivilDate civilFromDay(int64_t day) {
  int64_t z = day - kDay1970 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  int dayOfMonth = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, dayOfMonth};
}

bool inRange(int64_t day, int64_t seconds, int64_t firstDay = 0) {
  return day >= firstDay && day <= kLastDay && seconds >= 0 && seconds < kSecondsPerDay;
}

// Exactly `width` digits of a value known to fit them.
void writeDigits(char* at, int64_t value, int width) {
  for (int k = width; k-- > 0; value /= 10) at[k] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DD" of a day from 0001-01-01 to 9999-12-31.
void writeCivil(char* at, int64_t day) {
  CivilDate date = civilFromDay(day);
  writeDigits(at, date.year, 4);
  writeDigits(at + 5, date.month, 2);
  writeDigits(at + 8, date.day, 2);
}

// "hh:mm:ss" of a second of the day.
void writeClock(char* at, int64_t seconds) {
  writeDigits(at, seconds / 3600, 2);
  writeDigits(at + 3, seconds / 60 % 60, 2);
  writeDigits(at + 6, seconds % 60, 2);
}

std::string civilText(int64_t day) {
  char text[] = "0000-00-00";
  writeCivil(text, day);
  return text;
}

std::string clockText(int64_t seconds) {
  char text[] = "00:00:00";
  writeClock(text, seconds);
  return text;
}

constexpr size_t kMomentLength = 19;  // "YYYY-MM-DD hh:mm:ss"

// "YYYY-MM-DD hh:mm:ss" written into `out` with room for tailLength more characters;
// where the tail goes, or nullptr when the moment is out of range (`out` then holds
// kOutOfRangeText).
char* setMoment(std::string& out, int64_t day, int64_t seconds, int64_t firstDay, size_t tailLength) {
  if (!inRange(day, seconds, firstDay)) {
    out = kOutOfRangeText;
    return nullptr;
  }
  out.resize(kMomentLength + tailLength);
  char* at = out.data();
  at[4] = at[7] = '-';
  at[10] = ' ';
  at[13] = at[16] = ':';
  writeCivil(at, day);
  writeClock(at + 11, seconds);
  return at + kMomentLength;
}

// "YYYY-MM-DD hh:mm:ss" and a tail.
std::string momentText(int64_t day, int64_t seconds, int64_t firstDay = 0, std::string_view tail = {}) {
  std::string text;
  if (char* at = setMoment(text, day, seconds, firstDay, tail.size())) tail.copy(at, tail.size());
  return text;
}

uint64_t unitsPerSecond(int scale) {
  uint64_t units = 1;
  for (int i = 0; i < scale; ++i) units *= 10;
  return units;
}

struct TimeOfDay {
  int64_t seconds;
  std::string fraction;  // "" at scale 0, else "." and scale digits
};

TimeOfDay timeOfDay(ValueBytes bytes, int scale) {
  uint64_t count = readUnsigned(bytes);
  uint64_t units = unitsPerSecond(scale);
  TimeOfDay time{static_cast<int64_t>(count / units), {}};
  if (scale > 0) {
    time.fraction.assign(static_cast<size_t>(scale) + 1, '.');
    writeDigits(time.fraction.data() + 1, static_cast<int64_t>(count % units), scale);
  }
  return time;
}

int64_t floorDivide(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::string offsetText(int64_t minutes) {
  int64_t magnitude = std::llabs(minutes);
  return (minutes < 0 ? "-" : "+") + std::to_string(magnitude / 60) + ":" +
         std::to_string(magnitude % 60);
}

}  // namespace

int timeBytesForScale(int scale) {
  if (scale < 0 || scale > kMaxScale) return 0;
  return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// Whole seconds as "YYYY-MM-DD hh:mm:ss"; a part of a second as three more digits
// (.003, .007, .010 ...: the 1/300-second ticks rounded to milliseconds).
void setDateTimeText(std::string& out, ValueBytes bytes) {
  if (bytes.size() != 8) {
    out.clear();
    return;
  }
  int64_t ticks = readSigned(bytes.first(4));
  int64_t day = kDay1900 + readSigned(bytes.subspan(4, 4));
  if (ticks < 0) {
    out = kOutOfRangeText;
    return;
  }
  int64_t milliseconds = (ticks * 10 + 1) / 3;
  bool wholeSecond = milliseconds % 1000 == 0;
  char* fraction = setMoment(out, day, milliseconds / 1000, kDay1753, wholeSecond ? 0 : 4);
  if (!fraction || wholeSecond) return;
  fraction[0] = '.';
  writeDigits(fraction + 1, milliseconds % 1000, 3);
}

std::string dateTimeText(ValueBytes bytes) {
  std::string text;
  setDateTimeText(text, bytes);
  return text;
}

std::string smallDateTimeText(ValueBytes bytes) {
  if (bytes.size() != 4) return {};
  int64_t minutes = readSigned(bytes.first(2));
  int64_t day = kDay1900 + static_cast<int64_t>(readUnsigned(bytes.subspan(2, 2)));
  return momentText(day, minutes * 60);
}

std::string dateText(ValueBytes bytes) {
  if (bytes.size() != kDateBytes) return {};
  int64_t day = static_cast<int64_t>(readUnsigned(bytes));
  return day <= kLastDay ? civilText(day) : kOutOfRangeText;
}

std::string timeText(ValueBytes bytes, int scale) {
  int timeBytes = timeBytesForScale(scale);
  if (timeBytes == 0 || bytes.size() != static_cast<size_t>(timeBytes)) return {};
  TimeOfDay time = timeOfDay(bytes, scale);
  if (time.seconds >= kSecondsPerDay) return kOutOfRangeText;
  return clockText(time.seconds) + time.fraction;
}

std::string dateTime2Text(ValueBytes bytes, int scale) {
  size_t timeBytes = static_cast<size_t>(timeBytesForScale(scale));
  if (timeBytes == 0 || bytes.size() != timeBytes + kDateBytes) return {};
  TimeOfDay time = timeOfDay(bytes.first(timeBytes), scale);
  int64_t day = static_cast<int64_t>(readUnsigned(bytes.subspan(timeBytes, kDateBytes)));
  return momentText(day, time.seconds, 0, time.fraction);
}

// The stored clock is UTC; the local clock is shifted by the offset, across midnight
// into the previous or next day when it has to be.
std::string dateTimeOffsetText(ValueBytes bytes, int scale) {
  size_t timeBytes = static_cast<size_t>(timeBytesForScale(scale));
  if (timeBytes == 0 || bytes.size() != timeBytes + kDateBytes + kOffsetBytes) return {};
  TimeOfDay time = timeOfDay(bytes.first(timeBytes), scale);
  int64_t day = static_cast<int64_t>(readUnsigned(bytes.subspan(timeBytes, kDateBytes)));
  int64_t offset = readSigned(bytes.subspan(timeBytes + kDateBytes, kOffsetBytes));
  if (std::llabs(offset) > kMaxOffsetMinutes || !inRange(day, time.seconds)) return kOutOfRangeText;
  int64_t local = time.seconds + offset * 60;
  int64_t localDay = day + floorDivide(local, kSecondsPerDay);
  int64_t localSeconds = local - floorDivide(local, kSecondsPerDay) * kSecondsPerDay;
  std::string text = momentText(localDay, localSeconds);
  if (text == kOutOfRangeText) return text;
  return text + time.fraction + (scale > 0 ? "  " : " ") + offsetText(offset);
}

}  // namespace orodorev
