/*
 * Writes the run log. openAt creates a new file named from the time, retrying with numbered names
 * while the name exists, and writes a byte order mark and a separator. appendLine then writes each
 * line converted to UTF-16LE. A mutex guards the descriptor and the path, so lines from several
 * threads do not interleave. A failed write closes the file, and later lines are dropped.
 */
#include "run/RunLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/Text.h"

namespace orodorev {
namespace {

constexpr const char* kRunLogPrefix = "TarvelSQLDbRec_log_";
constexpr const char* kByteOrderMark = "\xFF\xFE";
constexpr int kSeparatorStars = 80;

// Loops until every byte is written, because write may take fewer. An interrupted write is
// retried, and a write of zero bytes or an error gives false.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

constexpr int kMaxNameSuffix = 1000;

// Creates a new file with a byte order mark, held with an exclusive lock so that no
// other writer shares it; -1 when the name is taken or the file cannot be made.
int createNew(const std::string& path) {
  // O_EXCL makes creation fail with EEXIST when the name exists, which drives the numbered retry.
  // O_NOFOLLOW refuses a symbolic link as the final component.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  // The lock does not block, so a file locked elsewhere is given up instead of waited for.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, std::string(kByteOrderMark, 2))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The path with "_n" before its extension.
std::string withSuffix(const std::string& path, int n) {
  size_t dot = path.rfind('.');
  // rfind takes the last dot: "a.b/log.txt" with 2 becomes "a.b/log_2.txt".
  return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

}  // namespace

std::optional<std::tm> systemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local tm, so concurrent callers do not share a static buffer.
  if (now == static_cast<std::time_t>(-1) || !::localtime_r(&now, &local)) return std::nullopt;
  return local;
}

std::string runLogFileName(const std::tm* when) {
  char stamp[96];
  if (when) {
    // tm counts months from 0 and years from 1900, hence the +1 and the +1900.
    std::snprintf(stamp, sizeof stamp, "%d-%d-%d-%d-%d-%d", when->tm_mday, when->tm_mon + 1,
                  when->tm_year + 1900, when->tm_hour, when->tm_min, when->tm_sec);
  } else {
    std::snprintf(stamp, sizeof stamp, "%d-%d-%d-%d-%d-%d", 0, 0, 0, -1, -1, -1);
  }
  return std::string(kRunLogPrefix) + stamp + ".txt";
}

std::string runLogPath(const std::string& folder, const std::tm* when) {
  if (folder.empty()) return runLogFileName(when);
  return folder + (folder.back() == '/' ? "" : "/") + runLogFileName(when);
}

RunLog::RunLog(LocalClock clock, RunLogTarget target) : clock_(std::move(clock)), target_(target) {}

RunLog::~RunLog() { close(); }

bool RunLog::open(const std::string& folder) {
  std::optional<std::tm> now = clock_ ? clock_() : std::nullopt;
  return openAt(folder, now ? &*now : nullptr);
}

bool RunLog::openAt(const std::string& folder, const std::tm* when) {
  std::lock_guard lock(mutex_);
  closeLocked();
  if (target_ == RunLogTarget::Nowhere) {
    path_.clear();
    return false;
  }
  // Each run gets a log of its own: a name another run took in the same second gets
  // a number.
  std::string base = runLogPath(folder, when);
  path_ = base;
  fd_ = createNew(path_);
  // Retries only while the failure is EEXIST, from "_2" up to "_1000". Any other error ends the
  // loop at once.
  for (int n = 2; fd_ < 0 && errno == EEXIST && n <= kMaxNameSuffix; ++n) {
    path_ = withSuffix(base, n);
    fd_ = createNew(path_);
  }
  // After a failure, path_ goes back to the name without a suffix, so that is what path() reports.
  if (fd_ < 0) path_ = base;
  // Also called when no file is open, in which case writeUtf16 writes nothing.
  writeUtf16("\r\n" + std::string(kSeparatorStars, '*') + "\r\n");
  return fd_ >= 0;
}

void RunLog::appendLine(const std::string& text) {
  std::lock_guard lock(mutex_);
  writeUtf16(text + "\r\n");
}

void RunLog::writeUtf16(const std::string& text) {
  // Called with mutex_ held. Any failed write closes the descriptor, so later lines are dropped.
  if (fd_ >= 0 && !writeAll(fd_, utf8ToUtf16le(text))) closeLocked();
}

void RunLog::close() {
  std::lock_guard lock(mutex_);
  closeLocked();
}

void RunLog::closeLocked() {
  // Needs mutex_ held. A second call does nothing, because fd_ is already -1.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RunLog::isOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

std::string RunLog::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace orodorev
