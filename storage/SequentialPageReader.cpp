#include "storage/SequentialPageReader.h"

#include <algorithm>

#include "storage/PageHeader.h"

namespace orodorev {

namespace {

// A small file needs no block larger than itself.
int blockPagesFor(const ReadOnlyFile& file, int64_t startOffset, int blockPages) {
  int64_t remaining = (std::max<int64_t>(file.size() - startOffset, 0) + kPageSize - 1) / kPageSize;
  return static_cast<int>(std::clamp<int64_t>(remaining, 1, std::max(1, blockPages)));
}

}  // namespace

SequentialPageReader::SequentialPageReader(const ReadOnlyFile& file, int64_t startOffset,
                                           int blockPages)
    : file_(file),
      nextOffset_(startOffset),
      blockPages_(blockPagesFor(file, startOffset, blockPages)),
      pagesRead_(0),
      pageInBlock_(0),
      block_(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(blockPages_) * kPageSize)) {}

// Blocks grow from one page to the full block: a reader that stops after a page or
// two (the search for the first aligned page) reads only those.
const uint8_t* SequentialPageReader::next() {
  if (pageInBlock_ == pagesRead_) {
    pagesRead_ = std::min(blockPages_, std::max(1, pagesRead_ * 2));
    int64_t bytes = static_cast<int64_t>(pagesRead_) * kPageSize;
    int64_t got = file_.readAt(nextOffset_, block_.get(), bytes);
    std::fill(block_.get() + std::clamp<int64_t>(got, 0, bytes), block_.get() + bytes, 0);
    nextOffset_ += bytes;
    pageInBlock_ = 0;
  }
  return block_.get() + static_cast<size_t>(pageInBlock_++) * kPageSize;
}

}  // namespace orodorev
