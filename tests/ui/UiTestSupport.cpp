#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/ApplicationState.h"
#include "ui/MainFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/ObjectTreeWidget.h"
#include "ui/OutputPane.h"
#include "ui/RecoveryOptionsDialog.h"

namespace orodorev::ui::test {
namespace {

constexpr int kScanTimeoutMs = 180000;
const char* const kScanCompleted = "Scanning process completed.";

void addTexts(const QTreeWidgetItem* item, int level, QStringList& texts) {
  texts << QString(level * 2, ' ') + item->text(0);
  for (int k = 0; k < item->childCount(); ++k) addTexts(item->child(k), level + 1, texts);
}

}  // namespace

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

bool scanThroughTheDialog(MainFrame& frame, const MessageBoxRecorder& boxes, const QString& logFolder,
                          const std::function<void(RecoveryOptionsDialog&)>& fill) {
  bool accepted = false;
  QTimer::singleShot(0, &frame, [&] {
    auto* dialog = qobject_cast<RecoveryOptionsDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->logFolderEdit()->setText(logFolder);
    if (fill) fill(*dialog);
    dialog->okButton()->click();
    accepted = true;
  });
  size_t boxesBefore = boxes.count();
  frame.action(kOpenCommand)->trigger();
  if (!accepted) return false;
  if (!QTest::qWaitFor([&] { return boxes.count() > boxesBefore && boxes.lastText() == kScanCompleted; },
                       kScanTimeoutMs))
    return false;
  return waitUntilIdle();
}

bool waitUntilIdle() {
  if (!QTest::qWaitFor([] { return appState().busy == 0; }, kScanTimeoutMs)) return false;
  QCoreApplication::processEvents();
  return true;
}

QStringList treeTexts(const MainFrame& frame) {
  QStringList texts;
  for (int k = 0; k < frame.tree()->topLevelItemCount(); ++k) addTexts(frame.tree()->topLevelItem(k), 0, texts);
  return texts;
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
