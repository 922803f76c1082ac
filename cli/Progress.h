#pragma once
// Progress of long work as one line on a terminal: a text and how far along it is,
// redrawn in place. Nothing is written when the stream is not a terminal, so output
// piped into a file or another program stays clean.

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

namespace orodorev::cli {

class ProgressLine {
 public:
  // Shown only when `shown` is set; onStandardError() decides that from stderr.
  ProgressLine(std::ostream& out, bool shown);
  static ProgressLine& onStandardError();

  bool shown() const { return shown_; }

  void setText(const std::string& text);
  void setRange(int64_t low, int64_t high);
  void setPosition(int64_t position);
  // Takes the line away, so that the next output starts at the left margin; the next
  // change draws it again.
  void clear();

 private:
  void drawLocked(bool force);
  void clearLocked();
  int percentLocked() const;

  std::mutex mutex_;
  std::ostream& out_;
  bool shown_;
  std::string text_;
  int64_t low_ = 0;
  int64_t high_ = 0;
  int64_t position_ = 0;
  int drawnPercent_ = -1;
  bool drawn_ = false;
};

}  // namespace orodorev::cli
