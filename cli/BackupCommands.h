#pragma once
// What the command line says of backups: `restore`, and the backup's part of `info`.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "storage/DatabaseFile.h"

namespace orodorev::cli {

void addRestoreCommand(CLI::App& app, int& exitCode);

// The backup a database was opened from: its set, server, dates and files, and the
// sets its files hold; null for a database read from data files.
nlohmann::ordered_json backupInfo(const DatabaseFile& file);

}  // namespace orodorev::cli
