/*
 * Writes database pages at arbitrary positions into a file created at its full size. write stamps
 * each page's checksum as it enters a buffer that holds one run of consecutive pages, at most 256.
 * flush sends the run with pwrite at its own offset, and a gap or a full buffer triggers a flush
 * first. Pages still buffered reach the file only through close, so every page written needs a
 * later close.
 */
#include "tools/SparsePageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "storage/ByteOrder.h"
#include "storage/PageVerification.h"
#include "tools/PageBuilder.h"

namespace orodorev::sample {
namespace {

constexpr size_t kBufferPages = 256;

constexpr int kFlagBitsOffset = 4;
constexpr int kChecksumOffset = 60;
constexpr uint16_t kChecksumFlag = 0x200;

// The file's pages are written as a server with page checksums on writes them.
void stampChecksum(uint8_t* page) {
  // The checksum flag is set before the checksum is computed, so the checksum is taken over the
  // page as it is written.
  writeU16(page + kFlagBitsOffset, static_cast<uint16_t>(readU16(page + kFlagBitsOffset) | kChecksumFlag));
  writeU32(page + kChecksumOffset, pageChecksum(page));
}

std::runtime_error failure(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

SparsePageFile::SparsePageFile(const std::string& path, int64_t pageCount) : path_(path), pageCount_(pageCount) {
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor_ < 0) throw failure("cannot create", path);
  // ftruncate gives the file its full length at once; O_TRUNC has already dropped any earlier
  // content.
  if (::ftruncate(descriptor_, static_cast<off_t>(pageCount * static_cast<int64_t>(kPageBytes))) != 0)
    throw failure("cannot size", path);
  buffer_.reserve(kBufferPages * kPageBytes);
}

SparsePageFile::~SparsePageFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void SparsePageFile::write(int32_t pageNumber, const Bytes& page) {
  // A page must be exactly kPageBytes long, and its number must lie in [0, pageCount).
  if (page.size() != kPageBytes || pageNumber < 0 || pageNumber >= pageCount_)
    throw std::logic_error("page " + std::to_string(pageNumber) + " outside the file");
  auto bufferedPages = static_cast<int64_t>(buffer_.size() / kPageBytes);
  // Flush when the page does not continue the run or the buffer is full. With pages 10 to 12
  // buffered, page 13 is appended, while page 20 flushes 10 to 12 and starts a new run at 20. A
  // page written again later overwrites its earlier copy.
  if (bufferedPages > 0 && (pageNumber != bufferStart_ + bufferedPages || static_cast<size_t>(bufferedPages) == kBufferPages)) flush();
  if (buffer_.empty()) bufferStart_ = pageNumber;
  buffer_.insert(buffer_.end(), page.begin(), page.end());
  // The checksum is stamped on the buffered copy; the caller's page is left unchanged.
  stampChecksum(buffer_.data() + buffer_.size() - kPageBytes);
  ++pagesWritten_;
}

void SparsePageFile::flush() {
  size_t done = 0;
  auto offset = static_cast<off_t>(bufferStart_ * static_cast<int64_t>(kPageBytes));
  // pwrite may write less than asked, so the loop continues from the bytes already done. It
  // retries on EINTR and throws on an error or a zero-byte write.
  while (done < buffer_.size()) {
    ssize_t written = ::pwrite(descriptor_, buffer_.data() + done, buffer_.size() - done, offset + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw failure("cannot write", path_);
    done += static_cast<size_t>(written);
  }
  buffer_.clear();
}

void SparsePageFile::close() {
  flush();
  if (::close(descriptor_) != 0) {
    // The descriptor is cleared even when close fails, so the destructor never closes it a second
    // time.
    descriptor_ = -1;
    throw failure("cannot close", path_);
  }
  descriptor_ = -1;
}

}  // namespace orodorev::sample
