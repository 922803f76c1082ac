#pragma once
// Reads a file page after page from a start offset in blocks, so a pass over a
// multi-gigabyte file costs one system call per block, not one per page. Blocks grow
// from one page to the full block: a reader that stops after a page or two reads only
// those. With read-ahead, a thread reads the next block while the caller works on the
// current one, so a pass over a large cached file takes about as long as copying it.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "storage/ReadOnlyFile.h"

namespace orodorev {

// 1 MiB: a pass over a large file in the fewest system calls.
constexpr int kMappingBlockPages = 128;

class SequentialPageReader {
 public:
  SequentialPageReader(const ReadOnlyFile& file, int64_t startOffset, int blockPages = kMappingBlockPages,
                       bool readAhead = false);
  ~SequentialPageReader();
  SequentialPageReader(const SequentialPageReader&) = delete;
  SequentialPageReader& operator=(const SequentialPageReader&) = delete;

  // The next 8192 bytes, zero-filled where the file ends. Valid until the next call.
  const uint8_t* next();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;  // filled by each read before use, never zeroed when made
    int capacityPages = 0;
    int pages = 0;
  };

  void fill(Block& block);
  void readAheadLoop();

  const ReadOnlyFile& file_;
  int64_t nextOffset_;
  int blockPages_;
  int nextBlockPages_ = 1;
  Block current_;  // without read-ahead
  const Block* block_ = nullptr;  // the block pages are taken from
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
