#pragma once
// Text conversions for values read from disk. Everything inside the program is UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orodorev {

// UTF-16LE code units to UTF-8; an unpaired surrogate becomes U+FFFD. Stops at the
// first NUL unit when stopAtNul is set.
std::string utf16leToUtf8(const uint8_t* bytes, size_t units, bool stopAtNul = false);

void appendUtf8(std::string& out, uint32_t codePoint);

// The length of the well-formed UTF-8 sequence at text[at], or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
size_t utf8SequenceLength(std::string_view text, size_t at);

// Whether every byte sequence of the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// Replaces each byte that does not start a well-formed UTF-8 sequence by U+FFFD, in
// place, and counts the text among those mended (invalidUtf8Texts). Returns whether
// the text had to be mended. Every text from a file passes here before it is written
// where UTF-8 is required: JSON, CSV, SQL scripts, SQLite.
bool makeValidUtf8(std::string& text);
// Texts mended so far by this process.
int64_t invalidUtf8Texts();

// UTF-8 to UTF-16LE bytes, two or four per character, no terminator; a malformed
// sequence becomes U+FFFD.
std::string utf8ToUtf16le(std::string_view text);

// Two upper-case hex digits per byte, no prefix.
std::string upperHex(std::span<const uint8_t> bytes);

// Removes trailing blanks, tabs, CR and LF.
std::string trimRight(std::string text);

}  // namespace orodorev

namespace orodorev {

// 8-bit text in a Windows code page to UTF-8, through iconv ("CP1252", "CP936", ...).
// Bytes that cannot be converted become U+FFFD; an unknown code page is read as 1252.
std::string codePageToUtf8(const uint8_t* bytes, size_t length, int32_t codePage);
// Whether a conversion on this thread since the last call met a byte sequence its
// multi-byte code page (932, 936, 949, 950, UTF-8) has no character for; starts afresh.
// Asked after every 8-bit text value: kept inline.
inline thread_local bool invalidMultiByteText = false;
inline bool takeInvalidTextFlag() { return std::exchange(invalidMultiByteText, false); }

}  // namespace orodorev
