#pragma once
// Opening what a user picked as a database: a data file, or a backup whose chosen set
// is read as the database (with the files named in the application state read beside
// it). What a backup could not give is said in notes, a line each.

#include <memory>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

// Whether a file begins as a backup does: a tape-format header, or a compressed backup's.
bool isBackupFile(const std::string& path);

struct OpenedDatabaseFile {
  std::unique_ptr<DatabaseFile> file;  // nothing when it could not be opened: error says why
  std::string error;
  std::vector<std::string> notes;
};

// The error of a backup that cannot be opened is also the scan error of the frame.
OpenedDatabaseFile openDatabaseFile(const std::string& path, bool advanced, FramePort& frame);

}  // namespace orodorev
