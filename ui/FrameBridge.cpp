#include "ui/FrameBridge.h"

#include "ui/MainFrame.h"
#include "ui/RecordsView.h"
#include "ui/MessageBoxes.h"
#include "ui/UiThread.h"

namespace orodorev::ui {

void FrameBridge::setProgressRange(int64_t low, int64_t high) {
  onUiThread(&frame_, [&] { frame_.setProgressRange(low, high); });
}

void FrameBridge::setProgressText(const std::string& text) {
  onUiThread(&frame_, [&] { frame_.recordsView()->setProgressText(text); });
}

void FrameBridge::reportScanError(const std::string&) {}

void FrameBridge::setProgressPosition(int64_t position) {
  onUiThread(&frame_, [&] { frame_.setProgressPosition(position); });
}

void FrameBridge::reportLine(const std::string& text) {
  onUiThread(&frame_, [&] { frame_.appendOutputLine(toQString(text)); });
}

void FrameBridge::setCaptionText(const std::string& text) {
  onUiThread(&frame_, [&] { frame_.setCaptionText(toQString(text)); });
}

MessageAnswer FrameBridge::showMessageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) {
  return onUiThread(&frame_, [&] { return ui::showMessageBox(&frame_, text, icon, buttons); });
}

void FrameBridge::showProgressBar(bool visible) {
  onUiThread(&frame_, [&] { frame_.showProgressBar(visible); });
}

}  // namespace orodorev::ui
