#pragma once
// The command line as one call: the commands of orodorev-cli, parsed and run. An error
// that escapes a command ends it with a message naming the command, never the process.

namespace orodorev::cli {

// The exit code of a command that an unexpected error ended.
constexpr int kExitUnexpectedError = 70;

int runCommandLine(int argc, const char* const* argv);

}  // namespace orodorev::cli
