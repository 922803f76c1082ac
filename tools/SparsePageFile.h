#pragma once
// A database file written page by page at any position. The file gets its full size
// at once and only the pages written take room on disk; runs of consecutive pages go
// out in one write. Every page written carries its checksum, as under PAGE_VERIFY
// CHECKSUM.

#include <cstdint>
#include <string>

#include "tools/ByteWriter.h"

namespace orodorev::sample {

class SparsePageFile {
 public:
  // Throws std::runtime_error when the file cannot be created.
  SparsePageFile(const std::string& path, int64_t pageCount);
  ~SparsePageFile();
  SparsePageFile(const SparsePageFile&) = delete;
  SparsePageFile& operator=(const SparsePageFile&) = delete;

  void write(int32_t pageNumber, const Bytes& page);
  // Writes what is still buffered and closes the file; throws on a write error.
  void close();

  int64_t pagesWritten() const { return pagesWritten_; }

 private:
  void flush();

  int descriptor_ = -1;
  std::string path_;
  int64_t pageCount_;
  Bytes buffer_;
  int64_t bufferStart_ = 0;
  int64_t pagesWritten_ = 0;
};

}  // namespace orodorev::sample
