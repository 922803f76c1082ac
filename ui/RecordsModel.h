#pragma once
// The rows of the records list: one row per record, one text per column, and after
// the table's columns an empty column that is never removed. Rows whose record was
// not a live one (a deleted record found again) are drawn in a colour of their own,
// with a tooltip saying how the record was found.

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace orodorev::ui {

struct ListRow {
  std::vector<QString> texts;  // item text, then sub-items
  QString origin;              // empty for a live row, else "ghost", "carved", "damaged", ...
  QString note;                // a damaged row's failing page and its faults
};

// Whether a row of this origin is marked: a deleted record found again, or a row of a
// page that failed its checks.
bool isRecoveredRow(const QString& origin);
// What the tooltip of a row of this origin says; empty for a live row. A damaged row's
// note names its page and what the page failed.
QString rowOriginDescription(const QString& origin, const QString& note = {});

class RecordsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Indexes outside the list are clamped or ignored, as a list control does.
  void insertListRow(int index, ListRow row);
  void appendListRows(std::vector<ListRow>&& rows);
  void setSubItem(int index, int subItem, const QString& text);
  void setRowOrigin(int index, const QString& origin);
  void setRowNote(int index, const QString& note);
  QString rowOrigin(int index) const;
  void removeListRow(int index);
  void clearRows();
  void insertHeader(int index, const QString& header);
  void removeHeader(int index);
  int headerCount() const { return static_cast<int>(headers_.size()); }

 private:
  std::vector<QString> headers_;
  std::vector<ListRow> rows_;
};

}  // namespace orodorev::ui
