#pragma once
// Reads the header of every page of a file from a start offset, in file order, in
// blocks of pages, so a pass over a multi-gigabyte file costs one system call per
// block, not one per page. Only the headers are kept: the rest of each page is read
// into one small scratch area, which keeps the copy out of memory the pass never looks
// at again. Blocks grow from one page to the full block: a reader that stops after a
// page or two reads only those. With read-ahead, a thread reads the next block while
// the caller works on the current one; on a machine of several processors two threads
// share the copying of the pages.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "storage/PageHeader.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev {

// 4 MiB of file in one system call: the most pages one vectored read takes.
constexpr int kMappingBlockPages = 512;

class SequentialHeaderReader {
 public:
  SequentialHeaderReader(const ReadOnlyFile& file, int64_t startOffset, int blockPages = kMappingBlockPages,
                         bool readAhead = false);
  ~SequentialHeaderReader();
  SequentialHeaderReader(const SequentialHeaderReader&) = delete;
  SequentialHeaderReader& operator=(const SequentialHeaderReader&) = delete;

  // The next page's first kPageHeaderSize bytes, zero-filled where the file ends.
  // Valid until the next call.
  const uint8_t* nextHeader();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> headers;  // filled by each read before use, never zeroed when made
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
  void readAheadLoop();

  const ReadOnlyFile& file_;
  int64_t nextOffset_;
  int blockPages_;
  int nextBlockPages_ = 1;
  // Where the bytes after each header go when the caller reads for itself.
  std::unique_ptr<uint8_t[]> scratch_ = std::make_unique_for_overwrite<uint8_t[]>(kPageSize - kPageHeaderSize);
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
