#include "cli/JsonLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orodorev::cli {
namespace {

// Rows are written without a JSON tree, but exactly as the JSON library writes them:
// escapes, UTF-8 kept whole, and the library's replacement for bytes that are not UTF-8.
TEST(JsonLineTest, RowsReadAsTheJsonLibraryWritesThem) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"", "plain", "NULL"},
      {"quote \" and backslash \\", "/slash"},
      {"\b\t\n\f\r", std::string("\x00\x01\x0b\x1f", 4), "\x7f"},
      {"K\xC3\xB6ln", "\xCE\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", "mixed \xC3\xA9\"\\\n\xC3\xA9"},
      {"ok", "cut \xC3"},              // a sequence the text ends inside
      {"\xED\xA0\x80 surrogate"},      // a UTF-16 surrogate written as UTF-8
      {"\xF4\x90\x80\x80 too high"},   // past U+10FFFF
      {"\xC0\xAF overlong", "after"},  // an overlong form
      {"\x80 lone continuation"},
  };
  for (const auto& texts : rows) {
    std::string line = "prefix";
    std::vector<std::string_view> views(texts.begin(), texts.end());
    appendJsonRow(line, views);
    std::string expected =
        "prefix" + nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(line, expected);
  }
}

}  // namespace
}  // namespace orodorev::cli
