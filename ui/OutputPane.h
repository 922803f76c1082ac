#pragma once
// The output pane's line list: one text per message, in the order they came, kept
// for the whole life of the window.

#include <QAbstractListModel>
#include <QListView>
#include <vector>

namespace orodorev::ui {

class OutputLines : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Inserts at index (clamped to the list), as the line counter says.
  void insertLine(int index, const QString& text);
  const std::vector<QString>& lines() const { return lines_; }

 private:
  std::vector<QString> lines_;
};

class OutputPane : public QListView {
 public:
  explicit OutputPane(QWidget* parent = nullptr);
  // Appends at the output line counter of the application state and counts the line.
  // User-interface thread only.
  void appendLine(const QString& text);
  OutputLines* lines() const { return lines_; }

 private:
  OutputLines* lines_;
};

}  // namespace orodorev::ui
