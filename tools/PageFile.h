#pragma once
// A small database file put together from whole pages, for tests that need the layout of
// one server version or one shape of catalog: the file header at page 0, the boot page
// at 9, every other page below 10 empty, and the pages added from 10 on, one after the
// other. Allocation maps are left empty; readers find pages by their headers.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/AllocationPages.h"
#include "tools/ByteWriter.h"

namespace orodorev::sample {

class PageFile {
 public:
  explicit PageFile(BootFacts boot);

  // The number the next page added will have.
  int32_t nextPageNumber() const;
  // Adds a page of records owned by (object id, index id); returns its number.
  int32_t addPage(uint8_t pageType, int32_t objectId, uint16_t indexId, const std::vector<Bytes>& records);
  // Adds a page built elsewhere; it must name nextPageNumber() as its own.
  int32_t addBuiltPage(Bytes page);

  Bytes bytes() const;
  // Throws std::runtime_error when the file cannot be written.
  void write(const std::string& path) const;

 private:
  BootFacts boot_;
  std::vector<Bytes> pages_;
};

}  // namespace orodorev::sample
