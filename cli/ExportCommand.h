#pragma once

#include <CLI/CLI.hpp>

namespace orodorev::cli {

// export FILE --format csv|sql|sqlite --out PATH [--table NAME]...: the recovered tables
// written out; the exit code says whether every table was written.
void addExportCommand(CLI::App& app, int& exitCode);

}  // namespace orodorev::cli
