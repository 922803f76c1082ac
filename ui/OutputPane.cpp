#include "ui/OutputPane.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <algorithm>

#include "app/ApplicationState.h"

namespace orodorev::ui {

int OutputLines::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant OutputLines::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  QString line = lines_[static_cast<size_t>(index.row())];
  return line.replace('\t', QStringLiteral("    "));
}

void OutputLines::insertLine(int index, const QString& text) {
  int at = std::clamp(index, 0, rowCount());
  beginInsertRows({}, at, at);
  lines_.insert(lines_.begin() + at, text);
  endInsertRows();
}

OutputPane::OutputPane(QWidget* parent) : QListView(parent) {
  setObjectName("outputLines");
  lines_ = new OutputLines(this);
  setModel(lines_);
  setUniformItemSizes(true);  // keeps a hundred thousand lines cheap to scroll
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void OutputPane::appendLine(const QString& text) {
  QScrollBar* bar = verticalScrollBar();
  bool atEnd = bar->value() == bar->maximum();
  ApplicationState& state = appState();
  lines_->insertLine(state.outputLineCounter, text);
  ++state.outputLineCounter;
  if (atEnd) scrollToBottom();
}

}  // namespace orodorev::ui
