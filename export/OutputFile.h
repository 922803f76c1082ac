#pragma once
// A file written under a temporary name beside its final path and renamed there only
// when it is complete, so that no file at the final path is ever partial.

#include <cstdio>
#include <string>
#include <string_view>

namespace orodorev {

class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)), partialPath_(path_ + ".partial") {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file; false with the system's reason in error.
  bool open(std::string& error);
  bool write(std::string_view bytes);
  // Renames a complete file to its final path, or removes an incomplete one.
  bool close(bool complete, std::string& error);

  const std::string& path() const { return path_; }
  const std::string& partialPath() const { return partialPath_; }

 private:
  std::string path_;
  std::string partialPath_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// "<what>: <path>: <system reason>"
std::string systemError(const std::string& what, const std::string& path);

}  // namespace orodorev
