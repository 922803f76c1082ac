#pragma once
// "Restore Backup Files...": the data files of the backup set a database was read from,
// written into a folder as a server would restore them. The window plans the files and
// asks its questions on its command thread; the writing runs on its export thread.

#include <optional>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "backup/BackupReader.h"
#include "backup/BackupRestore.h"
#include "storage/DatabaseFile.h"

namespace orodorev::ui {

constexpr const char* kRestoreStopped = "Restoring was stopped; no unfinished file was kept.";
constexpr const char* kRestoredIn = "Backup files restored successfully in folder ";
constexpr const char* kNotRestored = "Backup files cannot be restored: ";

// The backup a database was read from; nothing for a database read from its data files.
const backup::BackupReader* backupReaderOf(const DatabaseFile& file);

// The targets a restore would replace: any file, link or folder already at their path.
std::vector<std::string> existingTargets(const std::vector<backup::RestoreTarget>& targets);

// A target that is one of the backup files the reader reads: written there, the restore
// would replace its own input.
std::optional<std::string> targetThatIsAnInput(const backup::BackupReader& reader,
                                               const std::vector<backup::RestoreTarget>& targets);

// Writes the files with progress in the window, ending on Stop, a line per file written
// and a closing box. The caller has set the busy flag (from 0 to 1, the stop request
// cleared); it is cleared here once the work has ended. True when every file was written.
bool restoreBackupFiles(const backup::BackupReader& reader, const std::vector<backup::RestoreTarget>& targets,
                        bool overwrite, const std::string& folder, FramePort& frame);

}  // namespace orodorev::ui
