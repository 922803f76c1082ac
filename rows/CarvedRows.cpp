#include "rows/CarvedRows.h"

namespace orodorev {

std::vector<CarvedRow> readCarvedRows(const PrimaryRecordPage& page, const std::vector<CarvedRecord>& carved,
                                      const std::vector<RecordShape>& shapes, std::vector<ColumnDescriptor>& columns,
                                      bool rowsetReader) {
  std::vector<CarvedRow> rows;
  for (const CarvedRecord& found : carved) {
    if (found.shapeIndex < 0 || static_cast<size_t>(found.shapeIndex) >= shapes.size()) continue;
    const RecordShape& shape = shapes[static_cast<size_t>(found.shapeIndex)];
    std::vector<bool> absent(columns.size(), false);
    if (!shape.matchesTable)
      for (size_t j = 0; j < columns.size(); ++j)
        absent[j] = columns[j].ordinal != kDroppedColumnOrdinal && columns[j].ordinal > shape.columnCount;
    CPrimaryRecord record(page, found.offset, found.length);
    auto row = readRecordRow(record, page.file(), columns, rowsetReader);
    if (!row) continue;
    row->origin = RowOrigin::Carved;
    for (size_t j = 0; j < row->size() && j < absent.size(); ++j) {
      if (!absent[j]) continue;
      (*row)[j].valueText.clear();
      (*row)[j].valueIsNull = false;
    }
    rows.push_back({std::move(*row), found, shape.matchesTable});
  }
  return rows;
}

std::vector<Row> readTablePageRows(const DatabaseFile& file, PageId id, std::vector<ColumnDescriptor>& columns,
                                   const PageReading& reading) {
  bool carve = reading.carveShapes && !reading.carveShapes->empty();
  // Without the table's shapes (a catalog that gives no layout) the scan stays.
  auto page = buildTablePage(file, id, columns, carve ? DeletedRecordScan::Off : DeletedRecordScan::ByOptions);
  if (!page || page->header().pageType != kDataPageType) return {};
  std::vector<Row> rows = reading.rowsetReader ? readRowsetRows(*page, columns) : readLegacyRows(*page, columns);
  if (carve) {
    const std::vector<RecordShape>& shapes = *reading.carveShapes;
    for (CarvedRow& carved : readCarvedRows(*page, carvePage(*page, shapes), shapes, columns, reading.rowsetReader))
      rows.push_back(std::move(carved.row));
  }
  if (reading.pageOrigin)
    for (Row& row : rows) row.origin = *reading.pageOrigin;
  return rows;
}

}  // namespace orodorev
