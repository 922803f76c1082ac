#include "ui/RecordsView.h"

#include <QHeaderView>
#include <QTimer>

#include "ui/UiThread.h"

namespace orodorev::ui {
namespace {

constexpr int kFlushDelayMs = 40;
constexpr int kWidestFittedColumn = 320;
constexpr int kFittedRows = 100;

QFont viewFont() {
  QFont font("Arial");
  font.setPixelSize(13);  // a 16-pixel character cell
  font.setWeight(QFont::Normal);
  return font;
}

QToolButton* pagingButton(QWidget* parent, const char* icon, const char* tooltip, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(QIcon(icon));
  button->setIconSize({20, 20});
  button->setToolTip(tooltip);
  button->setAutoRaise(false);
  button->setFont(viewFont());
  button->hide();
  return button;
}

ListRow rowOf(const std::vector<std::string>& texts) {
  ListRow row;
  row.texts.reserve(std::max<size_t>(texts.size(), 1));
  for (const std::string& text : texts) row.texts.push_back(toQString(text));
  if (row.texts.empty()) row.texts.emplace_back();
  return row;
}

}  // namespace

RecordsView::RecordsView(QWidget* parent) : QWidget(parent) {
  setObjectName("recordsView");
  model_ = new RecordsModel(this);

  list_ = new QTableView(this);
  list_->setObjectName("recordsList");
  list_->setModel(model_);
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->horizontalHeader()->setDefaultSectionSize(120);
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->horizontalHeader()->setHighlightSections(false);
  list_->horizontalHeader()->setResizeContentsPrecision(kFittedRows);
  // The empty column the list starts with stays last and fills the rest of the width.
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->hide();

  definition_ = new QPlainTextEdit(this);
  definition_->setObjectName("definitionBox");
  definition_->setReadOnly(true);
  definition_->setLineWrapMode(QPlainTextEdit::NoWrap);
  definition_->setFont(viewFont());

  previous_ = pagingButton(this, ":/icons/previous.svg", "Previous Records", "previousRecords");
  next_ = pagingButton(this, ":/icons/next.svg", "Next Records", "nextRecords");
  connect(previous_, &QToolButton::clicked, this, &RecordsView::previousRecordsClicked);
  connect(next_, &QToolButton::clicked, this, &RecordsView::nextRecordsClicked);

  pageLabel_ = new QLabel(this);
  pageLabel_->setObjectName("pageLabel");
  pageLabel_->setFont(viewFont());
  pageLabel_->hide();

  progressLabel_ = new QLabel(this);
  progressLabel_->setObjectName("progressLabel");
  progressLabel_->setFont(viewFont());
  progressLabel_->hide();
}

template <typename F>
auto RecordsView::applied(F&& f) -> decltype(f()) {
  return onUiThread(this, [this, &f]() -> decltype(f()) {
    flushPending();
    return f();
  });
}

void RecordsView::flushPending() {
  std::lock_guard lock(pendingMutex_);
  flushScheduled_ = false;
  if (pending_.empty()) return;
  model_->appendListRows(std::move(pending_));
  pending_.clear();
  listedRows_ = model_->rowCount();
}

void RecordsView::scheduleFlush() {
  if (flushScheduled_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { QTimer::singleShot(kFlushDelayMs, this, [this] { flushPending(); }); }, Qt::QueuedConnection);
}

bool RecordsView::pendingRow(int index, size_t& slot) const {
  int first = listedRows_;
  if (index < first || index >= first + static_cast<int>(pending_.size())) return false;
  slot = static_cast<size_t>(index - first);
  return true;
}

bool RecordsView::appendsToPending(int index) const {
  return QThread::currentThread() != thread() && index == listedRows_ + static_cast<int>(pending_.size());
}

void RecordsView::addPending(ListRow row) {
  pending_.push_back(std::move(row));
  if (pending_.size() == 1) scheduleFlush();
}

void RecordsView::insertRow(int index, const std::vector<std::string>& texts) {
  ListRow row = rowOf(texts);
  {
    std::lock_guard lock(pendingMutex_);
    if (appendsToPending(index)) return addPending(std::move(row));
  }
  applied([&] {
    model_->insertListRow(index, std::move(row));
    listedRows_ = model_->rowCount();
  });
}

void RecordsView::insertItem(int index, const std::string& text) { insertRow(index, {text}); }

void RecordsView::setSubItem(int index, int subItem, const std::string& text) {
  QString value = toQString(text);
  {
    std::lock_guard lock(pendingMutex_);
    size_t slot = 0;
    if (QThread::currentThread() != thread() && pendingRow(index, slot)) {
      if (subItem < 1) return;
      std::vector<QString>& texts = pending_[slot].texts;
      if (texts.size() <= static_cast<size_t>(subItem)) texts.resize(static_cast<size_t>(subItem) + 1);
      texts[static_cast<size_t>(subItem)] = std::move(value);
      return;
    }
  }
  applied([&] { model_->setSubItem(index, subItem, value); });
}

void RecordsView::setRowOrigin(int index, const std::string& origin) {
  QString text = toQString(origin);
  {
    std::lock_guard lock(pendingMutex_);
    size_t slot = 0;
    if (QThread::currentThread() != thread() && pendingRow(index, slot)) {
      pending_[slot].origin = std::move(text);
      return;
    }
  }
  applied([&] { model_->setRowOrigin(index, text); });
}

void RecordsView::setRowNote(int index, const std::string& note) {
  QString text = toQString(note);
  {
    std::lock_guard lock(pendingMutex_);
    size_t slot = 0;
    if (QThread::currentThread() != thread() && pendingRow(index, slot)) {
      pending_[slot].note = std::move(text);
      return;
    }
  }
  applied([&] { model_->setRowNote(index, text); });
}

void RecordsView::deleteItem(int index) {
  {
    std::lock_guard lock(pendingMutex_);
    size_t slot = 0;
    if (QThread::currentThread() != thread() && pendingRow(index, slot) && slot + 1 == pending_.size()) {
      pending_.pop_back();
      return;
    }
  }
  applied([&] {
    model_->removeListRow(index);
    listedRows_ = model_->rowCount();
  });
}

void RecordsView::deleteAllItems() {
  applied([&] {
    model_->clearRows();
    listedRows_ = 0;
  });
}

int RecordsView::itemCount() const {
  return const_cast<RecordsView*>(this)->applied([&] { return model_->rowCount(); });
}

void RecordsView::insertColumn(int index, const std::string& header) {
  applied([&] { model_->insertHeader(index, toQString(header)); });
}

void RecordsView::deleteColumn(int index) {
  applied([&] { model_->removeHeader(index); });
}

void RecordsView::setDefinitionText(const std::string& text) {
  applied([&] { definition_->setPlainText(toQString(text)); });
}

void RecordsView::setPageLabel(const std::string& text) {
  applied([&] { pageLabel_->setText(toQString(text)); });
}

void RecordsView::setProgressText(const std::string& text) {
  applied([&] {
    progressLabel_->setText(toQString(text));
    progressLabel_->setVisible(!text.empty() && pageLabel_->isHidden());
    progressLabel_->raise();
  });
}

void RecordsView::showList(bool visible) {
  applied([&] { list_->setVisible(visible); });
}

void RecordsView::showDefinition(bool visible) {
  applied([&] { definition_->setVisible(visible); });
}

void RecordsView::showPageLabel(bool visible) {
  applied([&] {
    pageLabel_->setVisible(visible);
    if (visible) progressLabel_->hide();  // the list's caption takes the place
  });
}

void RecordsView::showButtons(bool visible) {
  applied([&] {
    previous_->setVisible(visible);
    next_->setVisible(visible);
  });
}

void RecordsView::enablePrevious(bool enabled) {
  applied([&] { previous_->setEnabled(enabled); });
}

void RecordsView::enableNext(bool enabled) {
  applied([&] { next_->setEnabled(enabled); });
}

void RecordsView::repaint() {
  applied([&] {
    fitColumns();
    list_->viewport()->update();
  });
}

void RecordsView::clearAll() {
  applied([&] {
    model_->clearRows();
    listedRows_ = 0;
    while (model_->headerCount() > 0) model_->removeHeader(0);
    definition_->clear();
    pageLabel_->clear();
    progressLabel_->clear();
    progressLabel_->hide();
  });
}

// The table's columns get the width of their widest text among the first rows.
void RecordsView::fitColumns() {
  int columns = model_->headerCount();
  for (int c = 0; c < columns; ++c) {
    list_->resizeColumnToContents(c);
    if (list_->columnWidth(c) > kWidestFittedColumn) list_->setColumnWidth(c, kWidestFittedColumn);
  }
}

void RecordsView::placeControls() {
  int w = width();
  int h = height();
  definition_->setGeometry(0, 0, w, h);
  list_->setGeometry(0, 0, w, h - 35);
  previous_->setGeometry(w - 120, h - 31, 50, 25);
  next_->setGeometry(w - 65, h - 31, 50, 25);
  pageLabel_->setGeometry(10, h - 31, 490, 25);
  progressLabel_->setGeometry(10, h - 31, std::max(0, w - 140), 25);
}

void RecordsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeControls();
  pageLabel_->setText("Records");
}

}  // namespace orodorev::ui
