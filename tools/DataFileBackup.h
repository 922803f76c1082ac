#pragma once
// Writes a data file's pages as a full backup set: every page with a page header, in
// page order, whole extents, read from the file in large blocks twice (once to count
// the extents, once to write them). Any size, nothing held whole.

#include <string>

#include "tools/BackupWriter.h"

namespace orodorev::sample {

// Throws std::runtime_error when the data file cannot be read or the backup written.
void writeDataFileBackup(const std::string& dataFile, const std::string& backupPath, const BackupMediaOptions& media,
                         BackupSetOptions set);

}  // namespace orodorev::sample
