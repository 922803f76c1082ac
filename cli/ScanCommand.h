#pragma once

#include <CLI/CLI.hpp>

namespace orodorev::cli {

// scan FILE [options]: a whole recovery run; its output lines, then the object tree.
// scan --snapshot SNAP [FILE]: the same with the page mapping from a snapshot file.
void addScanCommand(CLI::App& app, int& exitCode);

// snapshot FILE OUT [options]: a recovery run whose page mapping is saved to OUT.
void addSnapshotCommand(CLI::App& app, int& exitCode);

}  // namespace orodorev::cli
