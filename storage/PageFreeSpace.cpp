#include "storage/PageFreeSpace.h"

#include "storage/DatabaseFile.h"

namespace orodorev {
namespace {

constexpr int kPfsBytesOffset = 100;
constexpr uint8_t kAllocatedBit = 0x40;

}  // namespace

const std::vector<uint8_t>* PageFreeSpace::bytesFor(PageId pfsPage) {
  auto [entry, added] = pages_.try_emplace(pfsPage);
  if (added) {
    auto buffer = file_.readPage(pfsPage);
    if (buffer && buffer->size() >= kPageSize && (*buffer)[1] == kPfsPageType) {
      entry->second.emplace(buffer->begin() + kPfsBytesOffset,
                            buffer->begin() + kPfsBytesOffset + kPagesPerPfsPage);
    }
  }
  return entry->second ? &*entry->second : nullptr;
}

std::optional<bool> PageFreeSpace::allocated(PageId page) {
  if (page.pageNumber < 0) return std::nullopt;
  int32_t intervalStart = page.pageNumber / kPagesPerPfsPage * kPagesPerPfsPage;
  const std::vector<uint8_t>* bytes = bytesFor({page.fileId, intervalStart == 0 ? 1 : intervalStart});
  if (!bytes) return std::nullopt;
  return ((*bytes)[static_cast<size_t>(page.pageNumber - intervalStart)] & kAllocatedBit) != 0;
}

}  // namespace orodorev
