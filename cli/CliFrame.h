#pragma once
// The frame of the command line: scan errors and message boxes go to stderr, a scan
// error naming the input file and the operating system's reason; progress is drawn on
// stderr when it is a terminal; every call is also kept in order.

#include <memory>
#include <optional>
#include <string>

#include "app/HeadlessFrame.h"

namespace orodorev::cli {

std::unique_ptr<HeadlessFrame> makeCliFrame(const std::string& inputPath);

// Why the file cannot be opened for reading ("No such file or directory", "Is a
// directory", "Permission denied", ...); nothing when it can.
std::optional<std::string> unreadableReason(const std::string& path);

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitInputUnreadable = 1;
constexpr int kExitUsage = 2;

}  // namespace orodorev::cli
