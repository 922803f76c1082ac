#pragma once
// The frame of the command line: scan errors and message boxes go to stderr, a scan
// error naming the input file and the operating system's reason; progress is drawn on
// stderr when it is a terminal. The calls are not kept.

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/HeadlessFrame.h"

namespace orodorev::cli {

std::unique_ptr<HeadlessFrame> makeCliFrame(const std::string& inputPath);

// Why the file cannot be opened for reading ("No such file or directory", "Is a
// directory", "Permission denied", ...); nothing when it can.
std::optional<std::string> unreadableReason(const std::string& path);

// A frame that passes every call on and also prints each output line as it comes:
// to stdout for a scan, whose lines are its data; to stderr for an export, whose
// stdout stays free.
class LineEchoingFrame : public FramePort {
 public:
  LineEchoingFrame(FramePort& frame, std::ostream& out, bool flushEachLine)
      : frame_(frame), out_(out), flushEachLine_(flushEachLine) {}

  void setProgressRange(int64_t low, int64_t high) override { frame_.setProgressRange(low, high); }
  void setProgressText(const std::string& text) override { frame_.setProgressText(text); }
  void reportScanError(const std::string& text) override { frame_.reportScanError(text); }
  void setProgressPosition(int64_t position) override { frame_.setProgressPosition(position); }
  void reportLine(const std::string& text) override {
    frame_.reportLine(text);
    out_ << text << '\n';
    if (flushEachLine_) out_.flush();
  }
  void setCaptionText(const std::string& text) override { frame_.setCaptionText(text); }
  MessageAnswer showMessageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    return frame_.showMessageBox(text, icon, buttons);
  }
  void showProgressBar(bool visible) override { frame_.showProgressBar(visible); }

 private:
  FramePort& frame_;
  std::ostream& out_;
  bool flushEachLine_;
};

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitInputUnreadable = 1;
constexpr int kExitUsage = 2;

}  // namespace orodorev::cli
