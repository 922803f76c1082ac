/*
 * Opens the path a user picked as a database. A path whose first bytes mark a backup goes through
 * a backup reader, which also reads the companion files from the application state. Any other path
 * opens as a plain data file. For a backup, a reader that cannot open, a missing set or a log-only
 * set ends in an error that is also raised on the frame as a scan error. Damage recorded by the
 * reader becomes notes. Whether a file comes back is decided by DatabaseFile::opened().
 */
#include "run/DatabaseOpening.h"

#include <cstring>

#include "app/ApplicationState.h"
#include "backup/BackupPageSource.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev {
namespace {

std::string pagesText(int64_t pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

std::vector<std::string> damageLines(const backup::BackupReader& reader) {
  std::vector<std::string> lines;
  int64_t lost = 0;
  // One line per damage note, then a closing line with the sum of pages lost across all notes. "at
  // most" appears only when that sum is positive: notes losing 2 and 3 pages end with "could not
  // give 5 pages at most".
  for (const backup::DamageNote& note : reader.damage()) {
    lost += note.pagesLost;
    std::string line = "Backup damaged: " + note.path + " at byte " + std::to_string(note.offset) + ": " + note.what;
    if (note.pagesLost > 0) line += " (" + pagesText(note.pagesLost) + " lost)";
    lines.push_back(std::move(line));
  }
  if (!lines.empty())
    lines.push_back("The backup could not give " + pagesText(lost) +
                    (lost > 0 ? " at most; the rest of it is read." : "; the rest of it is read."));
  return lines;
}

std::string setsText(const backup::BackupReader& reader) {
  std::string text;
  // Sets are numbered from 1 for the user, so a reader with three sets gives "1, 2, 3".
  for (size_t n = 1; n <= reader.sets().size(); ++n) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

OpenedDatabaseFile openBackup(const std::string& path, bool advanced, FramePort& frame) {
  OpenedDatabaseFile opened;
  std::vector<std::string> paths{path};
  const ApplicationState& state = appState();
  // The picked file comes first, followed by the companions in their stored order.
  paths.insert(paths.end(), state.backupCompanions.begin(), state.backupCompanions.end());
  std::string error;
  std::shared_ptr<backup::BackupReader> reader = backup::BackupReader::open(paths, &error);
  if (!reader) {
    opened.error = "Cannot read the backup (" + error + "):";
  } else if (state.backupSet != 0 && !reader->select(state.backupSet - 1)) {
    opened.error = "The backup holds no set " + std::to_string(state.backupSet) + "; its sets are " + setsText(*reader);
  } else if (reader->selected() < 0 || reader->sets()[static_cast<size_t>(reader->selected())].kind ==
                                            backup::BackupKind::kLog) {
    opened.error = "The backup set holds no database pages (a log backup)";
  }
  // All three checks share this exit. The error is both returned and raised as the frame's scan
  // error.
  if (!opened.error.empty()) {
    frame.reportScanError(opened.error);
    return opened;
  }
  opened.notes = damageLines(*reader);
  auto source = std::make_shared<backup::BackupPageSource>(reader);
  auto file = std::make_unique<DatabaseFile>(source, path, advanced, &frame);
  // If DatabaseFile does not open, file stays empty and error stays empty, but the damage notes
  // are still returned.
  if (file->opened()) opened.file = std::move(file);
  return opened;
}

}  // namespace

// Opened as every input is: a FIFO or device is no backup, and is not waited on.
bool isBackupFile(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  uint8_t head[8] = {};
  // A path that cannot be opened, or a file shorter than 8 bytes, is never a backup.
  if (!file || file->readAt(0, head, sizeof head) != sizeof head) return false;
  // The first tag is matched on 4 bytes, the second on all 8.
  return std::memcmp(head, "TAPE", 4) == 0 || std::memcmp(head, "MSSQLBAK", 8) == 0;
}

OpenedDatabaseFile openDatabaseFile(const std::string& path, bool advanced, FramePort& frame) {
  if (isBackupFile(path)) return openBackup(path, advanced, frame);
  OpenedDatabaseFile opened;
  // A plain data file gets no notes, and no error text when it fails to open.
  auto file = std::make_unique<DatabaseFile>(path, advanced, &frame);
  if (file->opened()) opened.file = std::move(file);
  return opened;
}

}  // namespace orodorev
