/*
 * Adapts row-reader requests for large values to LargeObjectReader. It applies the shown-bytes
 * limit while placeholders are on and turns gathered xml chunks into text.
 */
#include "rows/LargeValues.h"

#include "app/DecodeOptions.h"
#include "rows/BinaryXml.h"
#include "rows/LargeObjectReader.h"

namespace orodorev {
namespace {

ByteView viewOf(std::span<const uint8_t> bytes) {
  return ByteView(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The window shows the first bytes of a large value and the cut marker; a list page
// of a thousand rows must not hold a thousand whole values.
LobLimits limitsForReader() {
  LobLimits limits;
  // With placeholders off, the default limits apply, bounded by the size of the database's files.
  if (decodeOptions().largeValuePlaceholders) limits.maxValueBytes = kShownLargeValueBytes;
  return limits;
}

std::string xmlText(std::vector<XmlChunk>& chunks, const std::string& readerText) {
  // A cut xml value leaves no chunks, so the marker is shown instead of converting an empty list.
  if (readerText == kValueCutMarker) return readerText;
  return convertXmlChunks(chunks);
}

}  // namespace

std::optional<std::string> textPointerValue(const DatabaseFile& file, std::span<const uint8_t> pointer,
                                            LobFlags flags) {
  auto parsed = parseTextPointer(file, viewOf(pointer), flags);
  // A pointer that does not parse gives empty text, never nothing; only a stored NULL gives
  // nothing.
  return parsed ? readTextPointer(*parsed, nullptr, limitsForReader()) : std::string();
}

std::optional<std::string> textPointerXml(const DatabaseFile& file, std::span<const uint8_t> pointer) {
  auto parsed = parseTextPointer(file, viewOf(pointer), LobFlags{});
  if (!parsed) return std::string();
  std::vector<XmlChunk> chunks;
  std::optional<std::string> text = readTextPointer(*parsed, &chunks, limitsForReader());
  // A stored NULL passes through as nothing before any xml conversion.
  if (!text) return std::nullopt;
  return xmlText(chunks, *text);
}

std::string rootPointerValue(const DatabaseFile& file, std::span<const uint8_t> root, LobFlags flags) {
  return readRootPointer(file, viewOf(root), flags, nullptr, limitsForReader());
}

std::string rootPointerXml(const DatabaseFile& file, std::span<const uint8_t> root) {
  std::vector<XmlChunk> chunks;
  std::string text = readRootPointer(file, viewOf(root), LobFlags{}, &chunks, limitsForReader());
  return xmlText(chunks, text);
}

}  // namespace orodorev
