#include "tests/ui/UiTestSupport.h"

#include <QTest>
#include <QTreeWidget>

#include "ui/MainFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/ObjectTreeWidget.h"
#include "ui/OutputPane.h"

namespace orodorev::ui::test {

MessageBoxRecorder::MessageBoxRecorder() {
  setMessageBoxHook([this](const std::string& text, MessageIcon icon, MessageButtons buttons) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({text, icon, buttons});
    return buttons == MessageButtons::YesNo ? yesNo_ : MessageAnswer::Ok;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { setMessageBoxHook({}); }

std::vector<RecordedBox> MessageBoxRecorder::boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<std::string> MessageBoxRecorder::texts() const {
  std::vector<std::string> all;
  for (const RecordedBox& box : boxes()) all.push_back(box.text);
  return all;
}

std::string MessageBoxRecorder::lastText() const {
  std::lock_guard lock(mutex_);
  return boxes_.empty() ? std::string() : boxes_.back().text;
}

size_t MessageBoxRecorder::count() const {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

void MessageBoxRecorder::clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
}

QStringList outputLines(const MainFrame& frame) {
  QStringList lines;
  for (const QString& line : frame.outputPane()->lines()->lines()) lines << line;
  return lines;
}

QTreeWidgetItem* findTreeItem(const MainFrame& frame, const QString& text, QTreeWidgetItem* under) {
  QList<QTreeWidgetItem*> found = frame.tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  for (QTreeWidgetItem* item : found) {
    if (!under) return item;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
      if (up == under) return item;
  }
  return nullptr;
}

void clickTreeLabel(MainFrame& frame, QTreeWidgetItem* item) {
  ObjectTreeWidget* tree = frame.tree();
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
  tree->scrollToItem(item);
  QTest::qWait(20);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->labelRect(item).center());
}

QStringList headers(const QAbstractItemModel& model, int count) {
  QStringList texts;
  for (int c = 0; c < count; ++c) texts << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return texts;
}

QStringList rowTexts(const QAbstractItemModel& model, int row, int columns) {
  QStringList texts;
  for (int c = 0; c < columns; ++c) texts << model.data(model.index(row, c), Qt::DisplayRole).toString();
  return texts;
}

QString corpusFile(const char* name) { return QString(ORODOREV_CORPUS_DIR "/") + name; }

}  // namespace orodorev::ui::test
