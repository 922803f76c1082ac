#pragma once
// What a row reader asks of values stored outside the record: the text behind a text
// pointer or a root pointer, and the xml text behind either. While the window lists
// rows, a value is cut after its first kShownLargeValueBytes bytes and marked; the
// whole value in pieces comes from streamLargeValue (LargeObjectReader.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rows/LargeObjectText.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

constexpr int64_t kShownLargeValueBytes = 16 * 1024;

// A 16-byte text pointer (text, ntext, image columns); nothing when it leads to a
// root that stores NULL.
std::optional<std::string> textPointerValue(const DatabaseFile& file, std::span<const uint8_t> pointer,
                                            LobFlags flags);
std::optional<std::string> textPointerXml(const DatabaseFile& file, std::span<const uint8_t> pointer);

// A row-overflow pointer or an in-row root of a max-length value.
std::string rootPointerValue(const DatabaseFile& file, std::span<const uint8_t> root, LobFlags flags);
std::string rootPointerXml(const DatabaseFile& file, std::span<const uint8_t> root);

}  // namespace orodorev
