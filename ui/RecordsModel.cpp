#include "ui/RecordsModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace orodorev::ui {
namespace {

// Both colours are set, so the rows read the same under every look.
QBrush originBackground(const QString& origin) {
  if (origin == "damaged") return QBrush(QColor(232, 228, 248));
  return origin == "ghost" ? QBrush(QColor(255, 226, 226)) : QBrush(QColor(255, 236, 204));
}

QBrush originForeground(const QString& origin) {
  if (origin == "damaged") return QBrush(QColor(72, 24, 128));
  return origin == "ghost" ? QBrush(QColor(150, 0, 0)) : QBrush(QColor(120, 60, 0));
}

}  // namespace

bool isRecoveredRow(const QString& origin) { return !origin.isEmpty() && origin != "live"; }

QString rowOriginDescription(const QString& origin, const QString& note) {
  if (!isRecoveredRow(origin)) return {};
  if (origin == "damaged")
    return "Damaged row: read from a page that failed its checks, its values may be wrong" +
           (note.isEmpty() ? QString() : " (" + note + ")");
  if (origin == "ghost") return "Deleted row (ghost record): still on the page, marked deleted";
  if (origin == "carved") return "Deleted row carved from free space on the page";
  if (origin == "stale") return "Deleted row from a page no longer in the table's chain (stale page)";
  if (origin == "truncated") return "Deleted row from a page the table no longer owns (emptied or truncated table)";
  return "Deleted row (" + origin + ")";
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size()) + 1;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ListRow& row = rows_[static_cast<size_t>(index.row())];
  size_t column = static_cast<size_t>(index.column());
  QString text = column < row.texts.size() ? row.texts[column] : QString();
  switch (role) {
    case Qt::DisplayRole:
      if (column >= row.texts.size()) return {};
      return text;
    case Qt::ToolTipRole: {
      QString description = rowOriginDescription(row.origin, row.note);
      if (description.isEmpty()) return column < row.texts.size() ? QVariant(text) : QVariant();
      return text.isEmpty() ? description : description + "\n" + text;
    }
    case Qt::BackgroundRole:
      if (!isRecoveredRow(row.origin)) return {};
      return originBackground(row.origin);
    case Qt::ForegroundRole:
      if (!isRecoveredRow(row.origin)) return {};
      return originForeground(row.origin);
    default: return {};
  }
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= headerCount()) return QString();
  return headers_[static_cast<size_t>(section)];
}

void RecordsModel::insertListRow(int index, ListRow row) {
  int at = std::clamp(index, 0, rowCount());
  beginInsertRows({}, at, at);
  rows_.insert(rows_.begin() + at, std::move(row));
  endInsertRows();
}

void RecordsModel::appendListRows(std::vector<ListRow>&& rows) {
  if (rows.empty()) return;
  int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
  endInsertRows();
}

void RecordsModel::setSubItem(int index, int subItem, const QString& text) {
  if (index < 0 || index >= rowCount() || subItem < 1) return;
  std::vector<QString>& texts = rows_[static_cast<size_t>(index)].texts;
  if (texts.size() <= static_cast<size_t>(subItem)) texts.resize(static_cast<size_t>(subItem) + 1);
  texts[static_cast<size_t>(subItem)] = text;
  Q_EMIT dataChanged(this->index(index, subItem), this->index(index, subItem));
}

void RecordsModel::setRowOrigin(int index, const QString& origin) {
  if (index < 0 || index >= rowCount()) return;
  rows_[static_cast<size_t>(index)].origin = origin;
  Q_EMIT dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void RecordsModel::setRowNote(int index, const QString& note) {
  if (index < 0 || index >= rowCount()) return;
  rows_[static_cast<size_t>(index)].note = note;
}

QString RecordsModel::rowOrigin(int index) const {
  if (index < 0 || index >= rowCount()) return {};
  return rows_[static_cast<size_t>(index)].origin;
}

void RecordsModel::removeListRow(int index) {
  if (index < 0 || index >= rowCount()) return;
  beginRemoveRows({}, index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
}

void RecordsModel::clearRows() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void RecordsModel::insertHeader(int index, const QString& header) {
  int at = std::clamp(index, 0, headerCount());
  beginInsertColumns({}, at, at);
  headers_.insert(headers_.begin() + at, header);
  endInsertColumns();
}

void RecordsModel::removeHeader(int index) {
  if (index < 0 || index >= headerCount()) return;
  beginRemoveColumns({}, index, index);
  headers_.erase(headers_.begin() + index);
  endRemoveColumns();
}

}  // namespace orodorev::ui
