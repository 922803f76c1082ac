#include "cli/JsonLine.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace orodorev::cli {
namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
size_t utf8SequenceLength(const std::string& text, size_t at) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  uint8_t second = byte(at + 1);
  uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  return length;
}

// Bytes a JSON string carries as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainJsonBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[static_cast<size_t>(byte)] = byte != '"' && byte != '\\';
  return plain;
}();

// Appends a JSON string as the JSON library writes it (UTF-8 kept, control characters
// escaped); false, with nothing appended, when the text is not well-formed UTF-8.
bool appendJsonString(std::string& out, const std::string& text) {
  size_t mark = out.size();
  out += '"';
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  for (size_t k = 0; k < text.size();) {
    // Runs of plain ASCII and well-formed UTF-8 go over as they are, in one piece.
    size_t run = k;
    while (run < text.size()) {
      if (kPlainJsonBytes[byte(run)]) {
        ++run;
      } else if (byte(run) >= 0x80) {
        size_t length = utf8SequenceLength(text, run);
        if (length == 0) {
          out.resize(mark);
          return false;
        }
        run += length;
      } else {
        break;
      }
    }
    if (run > k) {
      out.append(text, k, run - k);
      k = run;
      continue;
    }
    char c = text[k];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      static constexpr char kShort[] = "btn\0fr";  // \b \t \n, \f \r
      if (c >= 0x08 && c <= 0x0D && c != 0x0B) {
        out += '\\';
        out += kShort[c - 0x08];
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
      }
    }
    ++k;
  }
  out += '"';
  return true;
}

}  // namespace

void appendJsonRow(std::string& out, const std::vector<std::string>& texts) {
  size_t mark = out.size();
  out += '[';
  for (size_t k = 0; k < texts.size(); ++k) {
    if (k) out += ',';
    if (!appendJsonString(out, texts[k])) {
      out.resize(mark);
      out += nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
  }
  out += ']';
}

}  // namespace orodorev::cli
