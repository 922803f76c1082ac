#pragma once
// Reads a file page after page from a start offset in blocks, so a pass over a
// multi-gigabyte file costs one system call per block, not one per page. A 64 KiB
// block reads as fast from the page cache as a 1 MiB one and stays in the CPU's
// cache while its pages are mapped.

#include <cstdint>
#include <memory>

#include "storage/ReadOnlyFile.h"

namespace orodorev {

class SequentialPageReader {
 public:
  SequentialPageReader(const ReadOnlyFile& file, int64_t startOffset, int blockPages = 8);

  // The next 8192 bytes, zero-filled where the file ends. Valid until the next call.
  const uint8_t* next();

 private:
  const ReadOnlyFile& file_;
  int64_t nextOffset_;
  int blockPages_;
  int pagesRead_;  // pages the last read filled
  int pageInBlock_;
  // Filled by each read before use: not zeroed when made.
  std::unique_ptr<uint8_t[]> block_;
};

}  // namespace orodorev
