#pragma once
// A listed row as one line of JSON: an array of its value texts.

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace orodorev::cli {

// Appends the row as the JSON library writes it (UTF-8 kept, control characters
// escaped); a row with a text that is not well-formed UTF-8 goes through the JSON
// library, which replaces what cannot be read.
void appendJsonRow(std::string& out, std::span<const std::string_view> texts);

// A JSON document as text, every string in it (keys too) first mended to UTF-8 where
// the file's bytes were not: the JSON library refuses such text.
std::string jsonText(nlohmann::ordered_json value, int indent = -1);

}  // namespace orodorev::cli
