#pragma once

#include <CLI/CLI.hpp>

namespace orodorev::cli {

// check: every page of the database verified and its allocation structures held
// against each other; exit 3 when anything fails.
void addCheckCommand(CLI::App& app, int& exitCode);

constexpr int kExitChecksFailed = 3;

}  // namespace orodorev::cli
