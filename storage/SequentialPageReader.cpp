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
      pageInBlock_(blockPages_),
      blockBytes_(static_cast<size_t>(blockPages_) * kPageSize),
      block_(std::make_unique_for_overwrite<uint8_t[]>(blockBytes_)) {}

const uint8_t* SequentialPageReader::next() {
  if (pageInBlock_ == blockPages_) {
    int64_t got = file_.readAt(nextOffset_, block_.get(), static_cast<int64_t>(blockBytes_));
    std::fill(block_.get() + std::clamp<int64_t>(got, 0, static_cast<int64_t>(blockBytes_)), block_.get() + blockBytes_, 0);
    nextOffset_ += static_cast<int64_t>(blockBytes_);
    pageInBlock_ = 0;
  }
  return block_.get() + static_cast<size_t>(pageInBlock_++) * kPageSize;
}

}  // namespace orodorev
