#pragma once
// The main window as a FramePort, for workers. Every call is carried out on the
// user-interface thread, in the order the worker made it. A message box waits for
// its answer; the other calls answer nothing, and the worker goes on without waiting
// for them: a listing sets the caption once per row, and a wait per row would cost
// more than decoding the row.

#include <QString>
#include <mutex>
#include <optional>

#include "app/FramePort.h"

namespace orodorev::ui {

class MainFrame;

class FrameBridge : public FramePort {
 public:
  explicit FrameBridge(MainFrame& frame) : frame_(frame) {}

  void setProgressRange(int64_t low, int64_t high) override;
  void setProgressText(const std::string& text) override;
  // The window's reaction to a scan error (error box, unloading) comes from the run's
  // frame; the window itself shows nothing more.
  void reportScanError(const std::string& text) override;
  void setProgressPosition(int64_t position) override;
  void reportLine(const std::string& text) override;
  void setCaptionText(const std::string& text) override;
  MessageAnswer showMessageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  void showProgressBar(bool visible) override;

 private:
  void showPendingCaption();

  MainFrame& frame_;
  std::mutex captionMutex_;
  std::optional<QString> pendingCaption_;
};

}  // namespace orodorev::ui
