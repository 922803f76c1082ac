#pragma once
// Page free space (PFS) pages: one byte per page for the 8088 pages from the PFS page's
// own interval start (the first PFS page is page 1 and covers pages 0 to 8087).
//
// PFS page: header | record at 96 (u16 status, u16 length) | byte per page from 100.
// Byte: bits 0-2 fullness | 0x08 ghost records | 0x10 IAM page | 0x20 mixed extent |
//       0x40 allocated.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "storage/PageId.h"

namespace orodorev {

class DatabaseFile;

constexpr int32_t kPagesPerPfsPage = 8088;
constexpr int32_t kPfsPageType = 11;

// Answers "is this page allocated" from the PFS pages of a file, reading each PFS page
// once. A PFS page that cannot be read or is not a PFS page answers nothing.
class PageFreeSpace {
 public:
  explicit PageFreeSpace(const DatabaseFile& file) : file_(file) {}

  std::optional<bool> allocated(PageId page);

 private:
  const std::vector<uint8_t>* bytesFor(PageId pfsPage);

  const DatabaseFile& file_;
  std::map<PageId, std::optional<std::vector<uint8_t>>> pages_;
};

}  // namespace orodorev
