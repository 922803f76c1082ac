/*
 * Wraps a POSIX descriptor opened read-only and held under a shared non-blocking flock. Each
 * descriptor is owned by one object, which can be moved but not copied. readAt loops on pread
 * until the length is read, the file ends, or an error other than EINTR occurs. readPageHeaders
 * uses preadv to scatter each page's header into a packed array and the rest of the page into one
 * reused scratch buffer.
 */
#include "storage/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace orodorev {

// Only regular files are read. A FIFO, device or socket is refused before it is opened,
// and again after (the path may have changed in between); opening without blocking
// keeps a FIFO from waiting for a writer that never comes.
std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  // LOCK_NB makes a conflicting exclusive lock fail at once instead of waiting. The descriptor is
  // closed on every failure after open.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
    ::close(descriptor);
    return std::nullopt;
  }
  // The size is the one fstat saw at open and is never refreshed.
  return ReadOnlyFile(descriptor, static_cast<int64_t>(status.st_size));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(other.descriptor_), size_(other.size_) {
  // The moved-from object gives up the descriptor, so only one destructor closes it.
  other.descriptor_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    size_ = other.size_;
    other.descriptor_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

void ReadOnlyFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int64_t ReadOnlyFile::readAt(int64_t offset, uint8_t* destination, int64_t length) const {
  if (offset < 0 || length <= 0) return 0;
  int64_t done = 0;
  while (done < length) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; 0 means
    // the end of the file.
    ssize_t got = ::pread(descriptor_, destination + done, static_cast<size_t>(length - done),
                          static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int64_t ReadOnlyFile::readPageHeaders(int64_t offset, int64_t count, int pageBytes, int headerBytes,
                                      uint8_t* headers, uint8_t* scratch) const {
  if (offset < 0 || count <= 0 || headerBytes <= 0 || headerBytes >= pageBytes) return 0;
  // Two iovecs per page keep each call within IOV_MAX.
  constexpr int64_t kPagesPerCall = IOV_MAX / 2;
  iovec pieces[kPagesPerCall * 2];
  int64_t done = 0;
  while (done < count) {
    int64_t pages = std::min(count - done, kPagesPerCall);
    for (int64_t k = 0; k < pages; ++k) {
      pieces[2 * k] = {headers + (done + k) * headerBytes, static_cast<size_t>(headerBytes)};
      pieces[2 * k + 1] = {scratch, static_cast<size_t>(pageBytes - headerBytes)};
    }
    // The file offset advances by whole pages already done.
    ssize_t got = ::preadv(descriptor_, pieces, static_cast<int>(2 * pages), static_cast<off_t>(offset + done * pageBytes));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // A partial page is not counted: 3.5 pages read adds 3, and the check below stops the loop.
    done += got / pageBytes;
    if (got < pages * pageBytes) break;
  }
  return done;
}

}  // namespace orodorev
