// Binary XML to XML text, whole and split into stored chunks.
//
// Input: u8 chunk split | binary XML bytes

#include <cstdlib>
#include <memory>

#include "rows/BinaryXml.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  BinaryXmlLimits limits;
  limits.maxDepth = 64;
  limits.maxOutputBytes = size_t{1} << 20;
  auto whole = decodeBinaryXml(bytes, limits);

  // The same bytes in two chunks must give the same text as in one piece.
  size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  std::vector<XmlChunk> chunks(2);
  chunks[0].length = static_cast<int32_t>(split);
  chunks[0].bytes = std::make_unique<uint8_t[]>(split + 1);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split), chunks[0].bytes.get());
  chunks[1].length = static_cast<int32_t>(bytes.size() - split);
  chunks[1].bytes = std::make_unique<uint8_t[]>(bytes.size() - split + 1);
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end(), chunks[1].bytes.get());
  std::string joined = convertXmlChunks(chunks);
  std::string single = convertXmlValue(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (joined != single) std::abort();
  return whole && whole->size() > limits.maxOutputBytes ? 1 : 0;
}
