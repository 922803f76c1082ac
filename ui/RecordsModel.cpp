#include "ui/RecordsModel.h"

#include <algorithm>

namespace orodorev::ui {

int RecordsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size()) + 1;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ListRow& row = rows_[static_cast<size_t>(index.row())];
  if (static_cast<size_t>(index.column()) >= row.size()) return {};
  return row[static_cast<size_t>(index.column())];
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
  ListRow& row = rows_[static_cast<size_t>(index)];
  if (row.size() <= static_cast<size_t>(subItem)) row.resize(static_cast<size_t>(subItem) + 1);
  row[static_cast<size_t>(subItem)] = text;
  Q_EMIT dataChanged(this->index(index, subItem), this->index(index, subItem));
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
