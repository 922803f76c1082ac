#pragma once
// Reads the header of every page of a file from a start offset, in file order, in
// blocks of pages, so a pass over a multi-gigabyte file costs one system call per
// block, not one per page. Only the headers are kept: the rest of each page is read
// into one small scratch area, which keeps the copy out of memory the pass never looks
// at again. Blocks grow from one page to the full block: a reader that stops after a
// page or two reads only those. With read-ahead, a thread reads the next block while
// the caller works on the current one.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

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
  };

  void fill(Block& block);
  void readAheadLoop();

  const ReadOnlyFile& file_;
  int64_t nextOffset_;
  int blockPages_;
  int nextBlockPages_ = 1;
  // Where the bytes after each header go; only the one filling blocks writes it.
  std::unique_ptr<uint8_t[]> scratch_ = std::make_unique_for_overwrite<uint8_t[]>(kPageSize - kPageHeaderSize);
  Block current_;  // without read-ahead
  const Block* block_ = nullptr;  // the block headers are taken from
  int pageInBlock_ = 0;

  // Read-ahead: the thread fills the ring's free blocks in turn; the caller takes the
  // filled ones in the same order and gives each back when it moves on.
  static constexpr int kRingBlocks = 4;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable freed_;
  std::array<Block, kRingBlocks> ring_;
  int filledCount_ = 0;
  int takeIndex_ = 0;
  bool holdingBlock_ = false;
  bool closing_ = false;
};

}  // namespace orodorev
