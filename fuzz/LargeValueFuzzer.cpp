// The large-value walk over a set of text pages: from a text pointer, from a root
// pointer and from the first records of every page, as text and as xml chunks. Each
// walk may reach every record of the file, so the walks are few: an input of many
// small records costs no more than one of a few large ones.
//
// Input: u8 options | u8 value flags | 16-byte text pointer | 36-byte root pointer | page set

#include "fuzz/FuzzInput.h"
#include "rows/LargeObjectReader.h"
#include "rows/LargeValues.h"
#include "storage/DatabaseFile.h"

using namespace orodorev;

namespace {

constexpr size_t kMaxWalksFromRecords = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::applyOptions(fuzz::decodeOptions(input.u8()));
  uint8_t flags = input.u8();
  auto pointerSpan = input.take(kTextPointerLength);
  auto rootSpan = input.take(36);
  std::vector<uint8_t> pointer(pointerSpan.begin(), pointerSpan.end());
  std::vector<uint8_t> root(rootSpan.begin(), rootSpan.end());
  auto positions = fuzz::memoryFile().assign(input.rest());
  if (positions.empty()) return 0;
  DatabaseFile file(fuzz::memoryFile().path(), false, nullptr);
  if (!file.opened()) return 0;

  LobFlags lobFlags{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
  LobLimits limits;
  limits.maxValueBytes = int64_t{1} << 20;
  size_t total = textPointerValue(file, pointer, lobFlags).value_or("").size() +
                 textPointerXml(file, pointer).value_or("").size() +
                 rootPointerValue(file, root, lobFlags).size() + rootPointerXml(file, root).size();
  size_t walks = 0;
  for (uint16_t position : positions) {
    auto page = loadTextPage(file, {1, position});
    if (!page) continue;
    for (size_t slot = 0; slot < page->recordCount() && walks < kMaxWalksFromRecords; ++slot, ++walks) {
      const TextRecord* record = page->record(slot);
      if (!record) continue;
      std::vector<XmlChunk> chunks;
      total += readStructure(*record, file, lobFlags, (flags & 8) ? &chunks : nullptr, limits).size();
      total += convertXmlChunks(chunks).size();
    }
  }
  return total == SIZE_MAX ? 1 : 0;
}
