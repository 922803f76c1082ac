#include "cli/Progress.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace orodorev::cli {
namespace {

constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool shown) : out_(out), shown_(shown) {}

ProgressLine& ProgressLine::onStandardError() {
  static ProgressLine line(std::cerr, ::isatty(STDERR_FILENO) == 1);
  return line;
}

void ProgressLine::setText(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Texts end in runs of dots; the line shows them without.
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '.' || shown.back() == ' ')) shown.pop_back();
  if (shown == text_) return;
  text_ = shown;
  drawLocked(true);
}

void ProgressLine::setRange(int64_t low, int64_t high) {
  std::lock_guard lock(mutex_);
  low_ = low;
  high_ = high;
  position_ = low;
  drawLocked(true);
}

void ProgressLine::setPosition(int64_t position) {
  std::lock_guard lock(mutex_);
  position_ = position;
  drawLocked(false);
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  clearLocked();
}

int ProgressLine::percentLocked() const {
  if (high_ <= low_) return -1;
  int64_t done = std::clamp(position_, low_, high_) - low_;
  return static_cast<int>(done * 100 / (high_ - low_));
}

// Redraws when the text changed or the percentage moved, not on every position.
void ProgressLine::drawLocked(bool force) {
  if (!shown_) return;
  int percent = percentLocked();
  if (!force && drawn_ && percent == drawnPercent_) return;
  out_ << kEraseLine << text_;
  if (percent >= 0) out_ << (text_.empty() ? "" : " ") << percent << '%';
  out_.flush();
  drawnPercent_ = percent;
  drawn_ = true;
}

void ProgressLine::clearLocked() {
  if (!shown_ || !drawn_) return;
  out_ << kEraseLine;
  out_.flush();
  drawn_ = false;
}

}  // namespace orodorev::cli
