#include "cli/JsonLine.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/Text.h"

namespace orodorev::cli {
namespace {

// Bytes a JSON string carries as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainJsonBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[static_cast<size_t>(byte)] = byte != '"' && byte != '\\';
  return plain;
}();

// Appends a JSON string as the JSON library writes it (UTF-8 kept, control characters
// escaped); false, with nothing appended, when the text is not well-formed UTF-8.
bool appendJsonString(std::string& out, std::string_view text) {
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
      out.append(text.substr(k, run - k));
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

void appendJsonRow(std::string& out, std::span<const std::string_view> texts) {
  size_t mark = out.size();
  out += '[';
  for (size_t k = 0; k < texts.size(); ++k) {
    if (k) out += ',';
    if (!appendJsonString(out, texts[k])) {
      // A text that is not UTF-8 is mended (and counted) before the JSON library writes it.
      out.resize(mark);
      nlohmann::json row = nlohmann::json::array();
      for (std::string_view text : texts) {
        std::string mended(text);
        makeValidUtf8(mended);
        row.push_back(std::move(mended));
      }
      out += row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
  }
  out += ']';
}

namespace {

nlohmann::ordered_json mended(nlohmann::ordered_json value) {
  if (value.is_string()) {
    makeValidUtf8(value.get_ref<std::string&>());
    return value;
  }
  if (value.is_array()) {
    for (auto& item : value) item = mended(std::move(item));
    return value;
  }
  if (!value.is_object()) return value;
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (auto& [key, item] : value.items()) {
    std::string name = key;
    makeValidUtf8(name);
    object[name] = mended(std::move(item));
  }
  return object;
}

}  // namespace

std::string jsonText(nlohmann::ordered_json value, int indent) {
  return mended(std::move(value)).dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace orodorev::cli
