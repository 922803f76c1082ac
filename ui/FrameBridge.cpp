#include "ui/FrameBridge.h"

#include "ui/MainFrame.h"
#include "ui/RecordsView.h"
#include "ui/MessageBoxes.h"
#include "ui/UiThread.h"

namespace orodorev::ui {

void FrameBridge::setProgressRange(int64_t low, int64_t high) {
  postToUiThread(&frame_, [this, low, high] { frame_.setProgressRange(low, high); });
}

void FrameBridge::setProgressText(const std::string& text) {
  postToUiThread(&frame_, [this, text] { frame_.recordsView()->setProgressText(text); });
}

void FrameBridge::reportScanError(const std::string&) {}

void FrameBridge::setProgressPosition(int64_t position) {
  postToUiThread(&frame_, [this, position] { frame_.setProgressPosition(position); });
}

void FrameBridge::reportLine(const std::string& text) {
  postToUiThread(&frame_, [this, line = toQString(text)] { frame_.appendOutputLine(line); });
}

// A caption replaced before the window got to it is never shown: a listing sets one
// per row, faster than anyone reads.
void FrameBridge::setCaptionText(const std::string& text) {
  std::unique_lock lock(captionMutex_);
  if (QThread::currentThread() == frame_.thread()) {
    pendingCaption_.reset();
    lock.unlock();
    frame_.setCaptionText(toQString(text));
    return;
  }
  bool posted = pendingCaption_.has_value();
  pendingCaption_ = toQString(text);
  if (!posted) postToUiThread(&frame_, [this] { showPendingCaption(); });
}

void FrameBridge::showPendingCaption() {
  std::optional<QString> caption;
  {
    std::lock_guard lock(captionMutex_);
    caption.swap(pendingCaption_);
  }
  if (caption) frame_.setCaptionText(*caption);
}

MessageAnswer FrameBridge::showMessageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) {
  return onUiThread(&frame_, [&] { return ui::showMessageBox(&frame_, text, icon, buttons); });
}

void FrameBridge::showProgressBar(bool visible) {
  postToUiThread(&frame_, [this, visible] { frame_.showProgressBar(visible); });
}

}  // namespace orodorev::ui
