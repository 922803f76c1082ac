#include "app/Text.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace orodorev {

void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

namespace {

void appendUtf16le(std::string& out, uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

// The code point of the well-formed sequence at text[i], and its length; length 0
// when the bytes there are not one.
std::pair<uint32_t, size_t> decodeUtf8(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > text.size()) return {0, 0};
  uint32_t codePoint = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr uint32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  bool overlong = codePoint < kSmallestOfLength[length];
  bool surrogate = codePoint >= 0xD800 && codePoint < 0xE000;
  if (overlong || surrogate || codePoint > 0x10FFFF) return {0, 0};
  return {codePoint, length};
}

}  // namespace

size_t utf8SequenceLength(std::string_view text, size_t at) { return decodeUtf8(text, at).second; }

namespace {

std::atomic<int64_t> mendedTexts{0};

}  // namespace

bool isValidUtf8(std::string_view text) {
  // Eight ASCII bytes at a time: the usual text has no other.
  size_t i = 0;
  for (uint64_t word; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  for (; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t length = decodeUtf8(text, i).second;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool makeValidUtf8(std::string& text) {
  if (isValidUtf8(text)) return false;
  std::string mended;
  mended.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decodeUtf8(text, i).second;
    if (length == 0) {
      appendUtf8(mended, 0xFFFD);
      ++i;
      continue;
    }
    mended.append(text, i, length);
    i += length;
  }
  text = std::move(mended);
  mendedTexts.fetch_add(1, std::memory_order_relaxed);
  return true;
}

int64_t invalidUtf8Texts() { return mendedTexts.load(std::memory_order_relaxed); }

std::string utf8ToUtf16le(std::string_view text) {
  std::string out;
  out.reserve(2 * text.size());
  for (size_t i = 0; i < text.size();) {
    auto [codePoint, length] = decodeUtf8(text, i);
    if (length == 0) {
      codePoint = 0xFFFD;
      length = 1;
    }
    if (codePoint >= 0x10000) {
      appendUtf16le(out, 0xD800 + ((codePoint - 0x10000) >> 10));
      appendUtf16le(out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      appendUtf16le(out, codePoint);
    }
    i += length;
  }
  return out;
}

std::string utf16leToUtf8(const uint8_t* bytes, size_t units, bool stopAtNul) {
  constexpr uint32_t kReplacement = 0xFFFD;
  // Text of ASCII characters, the usual kind, is narrowed in one pass.
  size_t ascii = 0;
  while (ascii < units && bytes[2 * ascii + 1] == 0 && bytes[2 * ascii] - 1u < 0x7Fu) ++ascii;
  std::string out(ascii, '\0');
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(bytes[2 * i]);
  if (ascii == units) return out;
  out.reserve(units);
  for (size_t i = ascii; i < units; ++i) {
    uint32_t unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (unit == 0 && stopAtNul) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      uint32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? kReplacement : unit);
  }
  return out;
}

std::string upperHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(2 * bytes.size(), '\0');
  char* out = text.data();
  for (uint8_t byte : bytes) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0F];
  }
  return text;
}

std::string trimRight(std::string text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace orodorev

#include <iconv.h>

#include <map>

namespace orodorev {
namespace {

// Bytes 0x80-0x9F of code page 1252; 0 where the code page has no character, which
// Windows turns into the control character of the same number.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string cp1252ToUtf8(const uint8_t* bytes, size_t length) {
  // ASCII reads the same in UTF-8: the usual text is copied in one piece.
  size_t ascii = 0;
  while (ascii < length && bytes[ascii] < 0x80) ++ascii;
  std::string out(reinterpret_cast<const char*>(bytes), ascii);
  if (ascii == length) return out;
  out.reserve(length);
  for (size_t i = ascii; i < length; ++i) {
    uint8_t b = bytes[i];
    uint32_t codePoint = b;
    if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80]) codePoint = kCp1252High[b - 0x80];
    appendUtf8(out, codePoint);
  }
  return out;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Opening a converter costs far more than converting one short value: each thread keeps
// the converters it opened, one per code page (kNoConverter where the system has none).
iconv_t converterFor(int32_t codePage) {
  struct Converters {
    std::map<int32_t, iconv_t> open;
    ~Converters() {
      for (auto& [page, converter] : open)
        if (converter != kNoConverter) iconv_close(converter);
    }
  };
  thread_local Converters converters;
  auto [entry, added] = converters.open.try_emplace(codePage, kNoConverter);
  if (added) entry->second = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
  return entry->second;
}

}  // namespace

// Code pages whose characters take more than one byte: a byte sequence none of them
// starts with is damage, not a character. (Every byte of a single-byte code page means
// something: the ones it leaves undefined are the control characters of their number.)
bool multiByteCodePage(int32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 65001;
}

std::string codePageToUtf8(const uint8_t* bytes, size_t length, int32_t codePage) {
  if (codePage == 1252 || codePage <= 0) return cp1252ToUtf8(bytes, length);
  if (codePage == 65001) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    if (makeValidUtf8(text)) invalidMultiByteText = true;
    return text;
  }
  iconv_t converter = converterFor(codePage);
  if (converter == kNoConverter) return cp1252ToUtf8(bytes, length);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // no shift state left from the last value
  std::string out;
  std::string chunk(4 * length + 16, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = length;
  while (inLeft > 0) {
    char* dst = chunk.data();
    size_t outLeft = chunk.size();
    size_t result = iconv(converter, &in, &inLeft, &dst, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    if (result == static_cast<size_t>(-1) && inLeft > 0) {
      appendUtf8(out, 0xFFFD);  // an invalid or incomplete sequence: skip one byte
      ++in;
      --inLeft;
      if (multiByteCodePage(codePage)) invalidMultiByteText = true;
    }
  }
  return out;
}

}  // namespace orodorev
