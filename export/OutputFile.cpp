#include "export/OutputFile.h"

#include <cerrno>
#include <cstring>

namespace orodorev {

std::string systemError(const std::string& what, const std::string& path) {
  return what + ": " + path + ": " + std::strerror(errno);
}

OutputFile::~OutputFile() {
  if (!file_) return;
  std::fclose(file_);
  std::remove(partialPath_.c_str());
}

bool OutputFile::open(std::string& error) {
  file_ = std::fopen(partialPath_.c_str(), "wb");
  if (!file_) error = systemError("cannot create", partialPath_);
  return file_ != nullptr;
}

bool OutputFile::write(std::string_view bytes) {
  if (!file_ || failed_) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  return !failed_;
}

bool OutputFile::close(bool complete, std::string& error) {
  if (!file_) return false;
  bool flushed = std::fclose(file_) == 0 && !failed_;
  file_ = nullptr;
  if (!flushed && complete) error = systemError("cannot write", partialPath_);
  if (!complete || !flushed) {
    std::remove(partialPath_.c_str());
    return false;
  }
  if (std::rename(partialPath_.c_str(), path_.c_str()) != 0) {
    error = systemError("cannot rename to", path_);
    std::remove(partialPath_.c_str());
    return false;
  }
  return true;
}

}  // namespace orodorev
