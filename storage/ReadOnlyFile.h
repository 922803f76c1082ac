#pragma once
// An input file opened for reading only. Reads are positional, so they never move a
// shared file position. A shared advisory lock keeps out writers that honour locks.

#include <cstdint>
#include <optional>
#include <string>

namespace orodorev {

class ReadOnlyFile {
 public:
  // Nothing when the path cannot be opened, is not a regular file, or is locked
  // for writing by another process.
  static std::optional<ReadOnlyFile> open(const std::string& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  int64_t size() const { return size_; }

  // Reads up to length bytes at offset; returns how many were read (fewer at the end
  // of the file or on a read error).
  int64_t readAt(int64_t offset, uint8_t* destination, int64_t length) const;

  // Reads `count` consecutive pages of pageBytes from offset, keeping only the first
  // headerBytes of each, one after the other in headers; the rest of every page goes to
  // scratch (pageBytes - headerBytes, overwritten page after page), so the copy lands in
  // a few cache-warm bytes instead of a large buffer. Returns how many pages came whole
  // from the start: fewer at the end of the file or on a read error.
  int64_t readPageHeaders(int64_t offset, int64_t count, int pageBytes, int headerBytes, uint8_t* headers,
                          uint8_t* scratch) const;

 private:
  ReadOnlyFile(int descriptor, int64_t size) : descriptor_(descriptor), size_(size) {}
  void close();

  int descriptor_ = -1;
  int64_t size_ = 0;
};

}  // namespace orodorev
