#pragma once
// Writing a backup set's data files back as a server would restore them: every file at
// its full size, every page the backup holds at its place, the rest left sparse. A
// file is written under a temporary name and takes its own only once whole, so a
// stopped or failed restore leaves no file that claims to be complete.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/BackupReader.h"

namespace orodorev::backup {

struct RestoreTarget {
  int16_t fileId = 0;
  std::string path;
  int64_t pageCount = 0;
};

// Where each data file goes in a folder: its recorded file name (a secondary file's
// with the extension .ndf, where the data file's reader looks for it), made unique.
std::vector<RestoreTarget> restoreTargets(const BackupReader& reader, const std::string& folder);

struct RestoreReport {
  std::string error;  // empty when every file was written
  bool exists = false;  // a file was there already, and was not to be replaced
  bool stopped = false;
  int64_t pagesWritten = 0;
};

// progress(done, total) is told of the pages written; it returns false to stop. An
// existing file is replaced only with overwrite.
RestoreReport restoreFiles(const BackupReader& reader, const std::vector<RestoreTarget>& targets, bool overwrite,
                           const std::function<bool(int64_t done, int64_t total)>& progress);

}  // namespace orodorev::backup
