#pragma once
// Shared pieces of the window's tests: recorded message boxes, waiting while the
// event loop runs, and finding things in the window.

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "app/TreePort.h"

class QTreeWidgetItem;

namespace orodorev::ui {
class MainFrame;
class RecoveryOptionsDialog;
}

namespace orodorev::ui::test {

struct RecordedBox {
  std::string text;
  MessageIcon icon;
  MessageButtons buttons;
};

// Replaces every message box: records it and gives the set answer to Yes/No boxes.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  void setYesNoAnswer(MessageAnswer answer) { yesNo_ = answer; }
  std::vector<RecordedBox> boxes() const;
  std::vector<std::string> texts() const;
  std::string lastText() const;
  size_t count() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedBox> boxes_;
  MessageAnswer yesNo_ = MessageAnswer::Yes;
};

QStringList outputLines(const MainFrame& frame);
// Open, the recovery options dialog given the log folder and whatever fill sets, then
// accepted as a user would; waits for the scan's last box. False when a step failed.
bool scanThroughTheDialog(MainFrame& frame, const MessageBoxRecorder& boxes, const QString& logFolder,
                          const std::function<void(RecoveryOptionsDialog&)>& fill = {});
// Waits until no worker runs and the window has carried out what workers handed it.
bool waitUntilIdle();
// Every item text of the object tree, depth first, indented by level.
QStringList treeTexts(const MainFrame& frame);
// The item of the object tree with this text under parent (nullptr: anywhere).
QTreeWidgetItem* findTreeItem(const MainFrame& frame, const QString& text, QTreeWidgetItem* under = nullptr);
// Expands the way to the item, scrolls to it and presses the left button on its label.
void clickTreeLabel(MainFrame& frame, QTreeWidgetItem* item);
QStringList headers(const QAbstractItemModel& model, int count);
QStringList rowTexts(const QAbstractItemModel& model, int row, int columns);

// Folder of the real database files beside the checkout.
QString corpusFile(const char* name);

}  // namespace orodorev::ui::test
