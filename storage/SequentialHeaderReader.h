#pragma once
// Reads the header of every page of a file from a start offset, in file order, in
// blocks of pages, so a pass over a multi-gigabyte file costs one system call per
// block, not one per page. Only the headers are kept: the rest of each page is read
// into one small scratch area, which keeps the copy out of memory the pass never looks
// at again. Blocks grow from one page to the full block: a reader that stops after a
// page or two reads only those. With read-ahead, a thread reads the next block while
// the caller works on the current one; on a machine of several processors two threads
// share the copying of the pages. A reader told which file it reads also verifies
// every page as it goes (protection, header, that the page carries its own place, and
// the layout of a page without a checksum), on the threads that read it.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "storage/PageHeader.h"
#include "storage/PageVerification.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev {

// 4 MiB of file in one system call: the most pages one vectored read takes.
constexpr int kMappingBlockPages = 512;

class SequentialHeaderReader {
 public:
  // With verifyFileId, pages are verified as the pages of that file (0: of the file their
  // own headers name), the first at the start offset being page 0; with verifyLayout,
  // their slot arrays and records too.
  SequentialHeaderReader(const ReadOnlyFile& file, int64_t startOffset, int blockPages = kMappingBlockPages,
                         bool readAhead = false, std::optional<int16_t> verifyFileId = std::nullopt,
                         bool verifyLayout = false);
  ~SequentialHeaderReader();
  SequentialHeaderReader(const SequentialHeaderReader&) = delete;
  SequentialHeaderReader& operator=(const SequentialHeaderReader&) = delete;

  // The next page's first kPageHeaderSize bytes, zero-filled where the file ends.
  // Valid until the next call.
  const uint8_t* nextHeader();
  // The faults of the page nextHeader gave last; 0 when the reader does not verify.
  PageFaults lastFaults() const { return block_ ? block_->faults[static_cast<size_t>(pageInBlock_ - 1)] : 0; }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> headers;  // filled by each read before use, never zeroed when made
    std::vector<PageFaults> faults;      // one per page, zero when not verifying
    int capacityPages = 0;
    int pages = 0;
    bool ready = false;  // read-ahead: filled and not yet given back by the caller
  };
  // A block's place in the file, handed out in file order.
  struct Claim {
    int64_t offset = 0;
    int pages = 0;
  };

  Claim claimNextBlock();
  void fill(Block& block, Claim claim, uint8_t* scratch) const;
  // Reads the claim's pages whole, a run at a time, verifying each and keeping its header.
  int64_t fillVerified(Block& block, Claim claim, uint8_t* pages) const;
  PageId placeOf(const uint8_t* page, int64_t offset) const;
  PageFaults verified(uint8_t* page, int64_t offset) const;
  void readAheadLoop();

  const ReadOnlyFile& file_;
  int64_t startOffset_;
  int64_t nextOffset_;
  int blockPages_;
  int nextBlockPages_ = 1;
  std::optional<int16_t> verifyFileId_;
  bool verifyLayout_ = false;
  // Where the bytes after each header go when the caller reads for itself (a run of
  // whole pages when verifying).
  std::unique_ptr<uint8_t[]> scratch_;
  Block current_;  // without read-ahead
  const Block* block_ = nullptr;  // the block headers are taken from
  int pageInBlock_ = 0;

  // Read-ahead: the threads claim the blocks of the file in turn, each into the ring
  // slot of its sequence number, once the caller has given back the block that slot
  // held; the caller takes them in sequence.
  static constexpr int64_t kRingBlocks = 4;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable freed_;
  std::array<Block, kRingBlocks> ring_;
  int64_t claimed_ = 0;   // blocks claimed by the threads
  int64_t released_ = 0;  // blocks the caller has given back
  int64_t taken_ = 0;     // blocks the caller has taken
  bool closing_ = false;
};

}  // namespace orodorev
