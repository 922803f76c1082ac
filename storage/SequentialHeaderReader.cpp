#include "storage/SequentialHeaderReader.h"

#include <algorithm>

namespace orodorev {

namespace {

int64_t pagesFrom(const ReadOnlyFile& file, int64_t startOffset) {
  return (std::max<int64_t>(file.size() - startOffset, 0) + kPageSize - 1) / kPageSize;
}

// A file of a few blocks is read faster than a thread starts.
constexpr int64_t kReadAheadBlocks = 8;

}  // namespace

SequentialHeaderReader::SequentialHeaderReader(const ReadOnlyFile& file, int64_t startOffset,
                                               int blockPages, bool readAhead)
    : file_(file),
      nextOffset_(startOffset),
      blockPages_(static_cast<int>(std::clamp<int64_t>(pagesFrom(file, startOffset), 1, std::max(1, blockPages)))) {
  if (readAhead && pagesFrom(file, startOffset) > kReadAheadBlocks * blockPages_)
    thread_ = std::thread([this] { readAheadLoop(); });
}

SequentialHeaderReader::~SequentialHeaderReader() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  freed_.notify_all();
  thread_.join();
}

void SequentialHeaderReader::fill(Block& block) {
  int pages = nextBlockPages_;
  nextBlockPages_ = std::min(blockPages_, pages * 2);
  if (block.capacityPages < pages) {
    block.headers = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(pages) * kPageHeaderSize);
    block.capacityPages = pages;
  }
  int64_t whole = file_.readPageHeaders(nextOffset_, pages, kPageSize, kPageHeaderSize, block.headers.get(), scratch_.get());
  // The file's end, a partial last page or a read error: what is there, then zeros.
  for (int64_t k = std::max<int64_t>(whole, 0); k < pages; ++k) {
    uint8_t* header = block.headers.get() + k * kPageHeaderSize;
    int64_t offset = nextOffset_ + k * kPageSize;
    int64_t got = offset < file_.size() ? file_.readAt(offset, header, kPageHeaderSize) : 0;
    std::fill(header + std::clamp<int64_t>(got, 0, kPageHeaderSize), header + kPageHeaderSize, 0);
  }
  nextOffset_ += static_cast<int64_t>(pages) * kPageSize;
  block.pages = pages;
}

void SequentialHeaderReader::readAheadLoop() {
  for (int index = 0;; index = (index + 1) % kRingBlocks) {
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [this] { return filledCount_ < kRingBlocks || closing_; });
      if (closing_) return;
    }
    // The caller never holds a block that is not yet filled.
    fill(ring_[static_cast<size_t>(index)]);
    {
      std::lock_guard lock(mutex_);
      ++filledCount_;
    }
    filled_.notify_one();
  }
}

const uint8_t* SequentialHeaderReader::nextHeader() {
  if (!block_ || pageInBlock_ == block_->pages) {
    if (!thread_.joinable()) {
      fill(current_);
      block_ = &current_;
    } else {
      std::unique_lock lock(mutex_);
      if (holdingBlock_) {
        --filledCount_;
        takeIndex_ = (takeIndex_ + 1) % kRingBlocks;
        freed_.notify_one();
      }
      filled_.wait(lock, [this] { return filledCount_ > 0; });
      holdingBlock_ = true;
      block_ = &ring_[static_cast<size_t>(takeIndex_)];
    }
    pageInBlock_ = 0;
  }
  return block_->headers.get() + static_cast<size_t>(pageInBlock_++) * kPageHeaderSize;
}

}  // namespace orodorev
