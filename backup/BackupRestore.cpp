/*
 * Plans output paths from a backup's file list and writes each data file back through a ".partial"
 * file. Each partial file is sized to its full length up front, filled from the reader's page
 * walk, synced, and only then renamed. OutputFiles owns one descriptor per file id, and its
 * destructor calls abandon, so an early return from restoreFiles deletes every partial file not
 * yet renamed. The calls must run in order: create for every target, write during the walk, then
 * finish.
 */
#include "backup/BackupRestore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/PageHeader.h"
#include "storage/PageId.h"

namespace orodorev::backup {
namespace {

constexpr int16_t kPrimaryFileId = 1;
constexpr const char* kPartialSuffix = ".partial";

// The last part of a name recorded on Windows, safe as a file name here.
std::string recordedFileName(const std::string& physicalName) {
  // Both separators are accepted because names recorded on Windows use backslashes.
  size_t separator = physicalName.find_last_of("\\/");
  std::string name = separator == std::string::npos ? physicalName : physicalName.substr(separator + 1);
  for (char& c : name)
    if (c == '\0' || c == ':') c = '_';
  // "." and ".." become empty, so restoreTargets falls back to a generated name.
  if (name == "." || name == "..") name.clear();
  return name;
}

std::pair<std::string, std::string> splitExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A leading dot, as in ".mdf", counts as no extension, so the whole name becomes the base.
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class OutputFiles {
 public:
  ~OutputFiles() { abandon(); }

  bool create(const RestoreTarget& target, std::string& error) {
    std::string partial = target.path + kPartialSuffix;
    // O_TRUNC discards a leftover partial file. ftruncate then sets the full size, so pages never
    // written stay as holes that read back as zeros.
    int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0 || ::ftruncate(descriptor, target.pageCount * kPageSize) != 0) {
      error = "Cannot write " + partial + ": " + std::strerror(errno);
      if (descriptor >= 0) ::close(descriptor);
      ::unlink(partial.c_str());
      return false;
    }
    files_[target.fileId] = {descriptor, target.path};
    return true;
  }

  bool write(PageId id, const uint8_t* page, std::string& error) {
    auto file = files_.find(id.fileId);
    // Pages of files not being written, and negative page numbers, are skipped and reported as
    // success.
    if (file == files_.end() || id.pageNumber < 0) return true;
    off_t at = static_cast<off_t>(id.pageNumber) * kPageSize;
    // Loops because pwrite may write fewer bytes than asked for.
    for (int64_t done = 0; done < kPageSize;) {
      ssize_t wrote = ::pwrite(file->second.descriptor, page + done, static_cast<size_t>(kPageSize - done), at + done);
      if (wrote <= 0) {
        error = "Cannot write " + file->second.path + kPartialSuffix + ": " + std::strerror(errno);
        return false;
      }
      done += wrote;
    }
    return true;
  }

  bool finish(std::string& error) {
    for (auto& [fileId, file] : files_) {
      std::string partial = file.path + kPartialSuffix;
      // Every file is synced and closed before any is renamed, so no file takes its final name
      // until all have been written.
      if (::fsync(file.descriptor) != 0 || ::close(file.descriptor) != 0) {
        file.descriptor = -1;
        error = "Cannot write " + partial + ": " + std::strerror(errno);
        return false;
      }
      file.descriptor = -1;
    }
    for (auto& [fileId, file] : files_) {
      std::string partial = file.path + kPartialSuffix;
      if (::rename(partial.c_str(), file.path.c_str()) != 0) {
        error = "Cannot name " + file.path + ": " + std::strerror(errno);
        return false;
      }
      // Marked so that abandon keeps files already renamed if a later rename fails.
      file.renamed = true;
    }
    return true;
  }

  // Removes what was not finished.
  void abandon() {
    for (auto& [fileId, file] : files_) {
      if (file.descriptor >= 0) ::close(file.descriptor);
      file.descriptor = -1;
      if (!file.renamed) ::unlink((file.path + kPartialSuffix).c_str());
    }
    files_.clear();
  }

 private:
  struct Output {
    int descriptor = -1;
    std::string path;
    bool renamed = false;
  };
  std::map<int16_t, Output> files_;
};

}  // namespace

std::vector<RestoreTarget> restoreTargets(const BackupReader& reader, const std::string& folder) {
  std::vector<RestoreTarget> targets;
  std::set<std::string> taken;
  std::string database;
  if (reader.selected() >= 0) database = recordedFileName(reader.sets()[static_cast<size_t>(reader.selected())].databaseName);
  // Used when the set records no usable database name.
  if (database.empty()) database = "database";
  for (const DatabaseFileInfo& file : reader.databaseFiles()) {
    std::string name = recordedFileName(file.physicalName);
    auto [base, extension] = splitExtension(name);
    // An empty base becomes the database name plus the file id, for example "sales_3".
    if (base.empty()) base = database + "_" + std::to_string(file.fileId);
    if (file.fileId != kPrimaryFileId) extension = ".ndf";
    else if (extension.empty()) extension = ".mdf";
    name = base + extension;
    // Names are compared without regard to case. A second "data.ndf" for file 3 becomes
    // "data_3.ndf"; the suffixed name is not checked again.
    if (!taken.insert(lower(name)).second) {
      name = base + "_" + std::to_string(file.fileId) + extension;
      taken.insert(lower(name));
    }
    // The size is stretched to cover held pages that lie beyond the recorded size.
    int64_t pages = std::max(file.sizePages, reader.heldPageEnd(file.fileId));
    targets.push_back({file.fileId, (std::filesystem::path(folder) / name).string(), pages});
  }
  return targets;
}

RestoreReport restoreFiles(const BackupReader& reader, const std::vector<RestoreTarget>& targets, bool overwrite,
                           const std::function<bool(int64_t done, int64_t total)>& progress) {
  RestoreReport report;
  if (!overwrite) {
    for (const RestoreTarget& target : targets) {
      struct stat status {};
      // lstat, so a symbolic link at the path also counts as existing.
      if (::lstat(target.path.c_str(), &status) == 0) {
        report.error = target.path + " exists";
        report.exists = true;
        return report;
      }
    }
  }
  OutputFiles outputs;
  int64_t total = 0;
  for (const RestoreTarget& target : targets) {
    // On a failed create, the return destroys outputs, which removes the partial files already
    // made.
    if (!outputs.create(target, report.error)) return report;
    total += reader.pageCount(target.fileId);
  }
  // Progress is reported about 200 times; with 10,000 pages that is every 50 pages, and never less
  // often than every page.
  int64_t step = std::max<int64_t>(1, total / 200);
  bool failed = false;
  reader.forEachPage([&](PageId id, const uint8_t* page) {
    if (!outputs.write(id, page, report.error)) {
      failed = true;
      return false;
    }
    ++report.pagesWritten;
    if (report.pagesWritten % step == 0 && !progress(report.pagesWritten, total)) {
      report.stopped = true;
      return false;
    }
    return true;
  });
  // Returning here lets OutputFiles' destructor delete the partial files.
  if (failed || report.stopped) return report;
  // The final call always reports the full count; its return value is ignored.
  progress(report.pagesWritten, total);
  if (!outputs.finish(report.error)) outputs.abandon();
  return report;
}

}  // namespace orodorev::backup
