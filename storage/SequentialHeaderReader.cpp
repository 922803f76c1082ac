#include "storage/SequentialHeaderReader.h"

#include <algorithm>
#include <cstring>

#include "storage/ByteOrder.h"

namespace orodorev {

namespace {

int64_t pagesFrom(const ReadOnlyFile& file, int64_t startOffset) {
  return (std::max<int64_t>(file.size() - startOffset, 0) + kPageSize - 1) / kPageSize;
}

// A file of a few blocks is read faster than a thread starts.
constexpr int64_t kReadAheadBlocks = 8;

// Pages a verifying reader reads whole at a time: few enough that they are still in the
// processor's cache when they are verified.
constexpr int64_t kVerifiedRunPages = 32;

size_t scratchBytes(bool verifying) {
  return verifying ? static_cast<size_t>(kVerifiedRunPages) * kPageSize : kPageSize - kPageHeaderSize;
}



// Copying pages out of the page cache is what a pass over a cached file waits on; one
// thread per processor shares that copy out.
int readAheadThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
}

}  // namespace

SequentialHeaderReader::SequentialHeaderReader(const ReadOnlyFile& file, int64_t startOffset,
                                               int blockPages, bool readAhead, std::optional<int16_t> verifyFileId,
                                               bool verifyLayout)
    : file_(file),
      startOffset_(startOffset),
      nextOffset_(startOffset),
      blockPages_(static_cast<int>(std::clamp<int64_t>(pagesFrom(file, startOffset), 1, std::max(1, blockPages)))),
      verifyFileId_(verifyFileId),
      verifyLayout_(verifyLayout),
      scratch_(std::make_unique_for_overwrite<uint8_t[]>(scratchBytes(verifyFileId.has_value()))) {
  if (!readAhead || pagesFrom(file, startOffset) <= kReadAheadBlocks * blockPages_) return;
  for (int k = readAheadThreads(); k > 0; --k) threads_.emplace_back([this] { readAheadLoop(); });
}

SequentialHeaderReader::~SequentialHeaderReader() {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  freed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

SequentialHeaderReader::Claim SequentialHeaderReader::claimNextBlock() {
  int pages = nextBlockPages_;
  nextBlockPages_ = std::min(blockPages_, pages * 2);
  Claim claim{nextOffset_, pages};
  nextOffset_ += static_cast<int64_t>(pages) * kPageSize;
  return claim;
}

void SequentialHeaderReader::fill(Block& block, Claim claim, uint8_t* scratch) const {
  if (block.capacityPages < claim.pages) {
    block.headers = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(claim.pages) * kPageHeaderSize);
    block.capacityPages = claim.pages;
  }
  block.faults.assign(static_cast<size_t>(claim.pages), 0);
  int64_t whole = verifyFileId_ ? fillVerified(block, claim, scratch)
                                : file_.readPageHeaders(claim.offset, claim.pages, kPageSize, kPageHeaderSize,
                                                        block.headers.get(), scratch);
  // The file's end, a partial last page or a read error: what is there, then zeros.
  for (int64_t k = std::max<int64_t>(whole, 0); k < claim.pages; ++k) {
    uint8_t* header = block.headers.get() + k * kPageHeaderSize;
    int64_t offset = claim.offset + k * kPageSize;
    if (verifyFileId_) {
      uint8_t* page = scratch;
      int64_t got = offset < file_.size() ? file_.readAt(offset, page, kPageSize) : 0;
      std::fill(page + std::clamp<int64_t>(got, 0, kPageSize), page + kPageSize, 0);
      block.faults[static_cast<size_t>(k)] = verified(page, offset);
      std::copy(page, page + kPageHeaderSize, header);
      continue;
    }
    int64_t got = offset < file_.size() ? file_.readAt(offset, header, kPageHeaderSize) : 0;
    std::fill(header + std::clamp<int64_t>(got, 0, kPageHeaderSize), header + kPageHeaderSize, 0);
  }
  block.pages = claim.pages;
}

int64_t SequentialHeaderReader::fillVerified(Block& block, Claim claim, uint8_t* pages) const {
  int64_t done = 0;
  while (done < claim.pages) {
    int64_t run = std::min<int64_t>(claim.pages - done, kVerifiedRunPages);
    int64_t offset = claim.offset + done * kPageSize;
    int64_t whole = file_.readAt(offset, pages, run * kPageSize) / kPageSize;
    for (int64_t k = 0; k < whole; ++k) {
      uint8_t* page = pages + k * kPageSize;
      block.faults[static_cast<size_t>(done + k)] = verified(page, offset + k * kPageSize);
      std::copy(page, page + kPageHeaderSize, block.headers.get() + (done + k) * kPageHeaderSize);
    }
    done += whole;
    if (whole < run) break;
  }
  return done;
}

// A page's faults as the verifying reader reports them.
// The layout of a page without a checksum (torn bits or no protection at all, as most
// pages of SQL 2000 databases) is all there is to tell damage by, so it is checked here
// too. The page is read once more after this only for its header.
PageFaults SequentialHeaderReader::verified(uint8_t* page, int64_t offset) const {
  return passFaults(page, placeOf(page, offset), verifyLayout_);
}

// File id 0 verifies each page against the file id in its own header.
PageId SequentialHeaderReader::placeOf(const uint8_t* page, int64_t offset) const {
  int16_t fileId = verifyFileId_.value_or(1);
  if (fileId == 0) fileId = readI16(page + 36);
  return {fileId, static_cast<int32_t>((offset - startOffset_) / kPageSize)};
}

// Each thread claims the next block of the file while its ring slot is free, fills it
// on its own and marks it ready; the caller takes the blocks in file order.
void SequentialHeaderReader::readAheadLoop() {
  auto scratch = std::make_unique_for_overwrite<uint8_t[]>(scratchBytes(verifyFileId_.has_value()));
  for (;;) {
    int64_t sequence;
    Claim claim;
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [this] { return closing_ || claimed_ < released_ + kRingBlocks; });
      if (closing_) return;
      sequence = claimed_++;
      claim = claimNextBlock();
    }
    Block& block = ring_[static_cast<size_t>(sequence % kRingBlocks)];
    fill(block, claim, scratch.get());
    {
      std::lock_guard lock(mutex_);
      block.ready = true;
    }
    filled_.notify_all();
  }
}

const uint8_t* SequentialHeaderReader::nextHeader() {
  if (!block_ || pageInBlock_ == block_->pages) {
    if (threads_.empty()) {
      fill(current_, claimNextBlock(), scratch_.get());
      block_ = &current_;
    } else {
      std::unique_lock lock(mutex_);
      if (block_) {
        // The slot goes back to the threads only now: the caller read from it until here.
        ring_[static_cast<size_t>((taken_ - 1) % kRingBlocks)].ready = false;
        ++released_;
        freed_.notify_all();
      }
      Block& next = ring_[static_cast<size_t>(taken_ % kRingBlocks)];
      filled_.wait(lock, [&next] { return next.ready; });
      ++taken_;
      block_ = &next;
    }
    pageInBlock_ = 0;
  }
  return block_->headers.get() + static_cast<size_t>(pageInBlock_++) * kPageHeaderSize;
}

}  // namespace orodorev
