#pragma once
// The records view: records list, definition box, page label, progress label and the
// Previous Records and Next Records buttons, laid out as fixed rectangles of the
// view. Workers reach it through RecordsViewPort from any thread.
//
// Rows a worker inserts are kept on the worker's side and handed to the list many at
// a time: at the next call of any other kind, at repaint, and a moment after the
// first of them, so a list page costs a few thread hops instead of one per cell.

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "app/RecordsViewPort.h"
#include "ui/RecordsModel.h"

namespace orodorev::ui {

class RecordsView : public QWidget, public RecordsViewPort {
  Q_OBJECT

 public:
  explicit RecordsView(QWidget* parent = nullptr);

  void deleteAllItems() override;
  void insertItem(int index, const std::string& text) override;
  void setSubItem(int index, int subItem, const std::string& text) override;
  void insertRow(int index, const std::vector<std::string>& texts) override;
  void setRowOrigin(int index, const std::string& origin) override;
  void setRowNote(int index, const std::string& note) override;
  void deleteItem(int index) override;
  int itemCount() const override;
  void insertColumn(int index, const std::string& header) override;
  void deleteColumn(int index) override;
  void setDefinitionText(const std::string& text) override;
  void setPageLabel(const std::string& text) override;
  void showList(bool visible) override;
  void showDefinition(bool visible) override;
  void showPageLabel(bool visible) override;
  void showButtons(bool visible) override;
  void enablePrevious(bool enabled) override;
  void enableNext(bool enabled) override;
  void repaint() override;

  // The one-line status of long passes, where the page label goes; hidden while the
  // page label shows, and when empty.
  void setProgressText(const std::string& text);
  // Everything back to the state before any listing: no rows, no columns, empty texts.
  void clearAll();

  QTableView* list() const { return list_; }
  RecordsModel* model() const { return model_; }
  QPlainTextEdit* definitionBox() const { return definition_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QLabel* progressLabel() const { return progressLabel_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }

 Q_SIGNALS:
  void previousRecordsClicked();
  void nextRecordsClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Runs f on the user-interface thread after the pending rows went into the list.
  template <typename F>
  auto applied(F&& f) -> decltype(f());
  void flushPending();
  void scheduleFlush();
  // Whether index names a pending row, or the place right after them (append).
  bool pendingRow(int index, size_t& slot) const;
  bool appendsToPending(int index) const;
  void addPending(ListRow row);
  void placeControls();
  void fitColumns();

  RecordsModel* model_;
  QTableView* list_;
  QPlainTextEdit* definition_;
  QToolButton* previous_;
  QToolButton* next_;
  QLabel* pageLabel_;
  QLabel* progressLabel_;

  mutable std::mutex pendingMutex_;
  std::vector<ListRow> pending_;
  // Rows in the model, readable from the worker: only changed under pendingMutex_.
  std::atomic<int> listedRows_{0};
  std::atomic<bool> flushScheduled_{false};
};

}  // namespace orodorev::ui
