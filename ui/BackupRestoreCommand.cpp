#include "ui/BackupRestoreCommand.h"

#include <filesystem>

#include "app/ApplicationState.h"
#include "backup/BackupPageSource.h"

namespace orodorev::ui {
namespace {

std::string pagesText(int64_t pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

void reportWrittenFiles(const backup::BackupReader& reader, const std::vector<backup::RestoreTarget>& targets,
                        FramePort& frame) {
  for (const backup::RestoreTarget& target : targets)
    frame.reportLine(target.path + ": " + pagesText(target.pageCount) + " written, " +
                     std::to_string(reader.pageCount(target.fileId)) + " of them from the backup.");
}

void releaseBusyFlag(FramePort& frame) {
  frame.showProgressBar(false);
  appState().stopRequest = false;
  appState().busy = 0;
}

}  // namespace

const backup::BackupReader* backupReaderOf(const DatabaseFile& file) {
  const auto* source = dynamic_cast<const backup::BackupPageSource*>(file.pageSource());
  return source ? &source->reader() : nullptr;
}

std::vector<std::string> existingTargets(const std::vector<backup::RestoreTarget>& targets) {
  std::vector<std::string> existing;
  for (const backup::RestoreTarget& target : targets) {
    std::error_code error;
    if (std::filesystem::symlink_status(target.path, error).type() != std::filesystem::file_type::not_found)
      existing.push_back(target.path);
  }
  return existing;
}

std::optional<std::string> targetThatIsAnInput(const backup::BackupReader& reader,
                                               const std::vector<backup::RestoreTarget>& targets) {
  for (const backup::RestoreTarget& target : targets) {
    for (const backup::BackupSetInfo& set : reader.sets()) {
      for (const std::string& input : set.paths) {
        std::error_code error;
        if (std::filesystem::equivalent(target.path, input, error)) return target.path;
      }
    }
  }
  return std::nullopt;
}

bool restoreBackupFiles(const backup::BackupReader& reader, const std::vector<backup::RestoreTarget>& targets,
                        bool overwrite, const std::string& folder, FramePort& frame) {
  frame.reportLine("Restoring the backup's data files to " + folder + "..........");
  int64_t total = 0;
  for (const backup::RestoreTarget& target : targets) total += reader.pageCount(target.fileId);
  frame.setProgressRange(0, total);
  frame.showProgressBar(true);
  backup::RestoreReport report = backup::restoreFiles(reader, targets, overwrite, [&](int64_t done, int64_t) {
    frame.setProgressPosition(done);
    return !stopRequested();
  });
  releaseBusyFlag(frame);
  std::string text;
  if (report.stopped) {
    text = kRestoreStopped;
  } else if (!report.error.empty()) {
    text = kNotRestored + report.error;
  } else {
    reportWrittenFiles(reader, targets, frame);
    text = kRestoredIn + folder;
  }
  frame.reportLine(text);
  bool restored = !report.stopped && report.error.empty();
  frame.showMessageBox(text, report.error.empty() ? MessageIcon::Information : MessageIcon::Error, MessageButtons::Ok);
  return restored;
}

}  // namespace orodorev::ui
