#include "cli/CliFrame.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Progress.h"

namespace orodorev::cli {

std::optional<std::string> unreadableReason(const std::string& path) {
  // Looked at before opening: opening a FIFO for reading waits for a writer.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(status.st_mode)) return "Not a regular file";
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return std::strerror(errno);
  std::optional<std::string> reason;
  if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
    reason = "Locked for writing by another process";
  }
  ::close(descriptor);
  return reason;
}

std::unique_ptr<HeadlessFrame> makeCliFrame(const std::string& inputPath) {
  ProgressLine& progress = ProgressLine::onStandardError();
  auto frame = std::make_unique<HeadlessFrame>([&progress, inputPath](const FrameCall& call) {
    switch (call.kind) {
      case FrameCallKind::ScanError: {
        progress.clear();
        std::string text = call.text + " " + inputPath;
        if (auto reason = unreadableReason(inputPath)) text += ": " + *reason;
        std::cerr << text << '\n';
        break;
      }
      case FrameCallKind::MessageBox:
        progress.clear();
        std::cerr << "[box] " << call.text << '\n';
        break;
      case FrameCallKind::ProgressText:
        progress.setText(call.text);
        break;
      case FrameCallKind::ProgressRange:
        progress.setRange(call.first, call.second);
        break;
      case FrameCallKind::ProgressPosition:
        progress.setPosition(call.first);
        break;
      case FrameCallKind::ReportLine:
        progress.clear();
        break;
      default:
        break;
    }
  });
  // Nothing reads the calls back, and a long export or listing makes one for every page.
  frame->setRecording(false);
  return frame;
}

}  // namespace orodorev::cli
