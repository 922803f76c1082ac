#include "rows/CarvedRows.h"

#include <algorithm>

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

namespace {

bool checksumHolds(const CPage& page) {
  return pageProtection(page.data()) == PageProtection::Checksum && !(page.faults() & kChecksumFault);
}

// Rows the readers marked: a value its type cannot hold makes its page a damaged one.
bool anyUnreadable(const std::vector<Row>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const Row& row) { return (row.pageFaults & kValueFault) != 0; });
}

}  // namespace

PageRows readTablePageRows(const DatabaseFile& file, PageId id, std::vector<ColumnDescriptor>& columns,
                           const PageReading& reading) {
  PageRows result;
  bool carve = reading.carveShapes && !reading.carveShapes->empty();
  // Without the table's shapes (a catalog that gives no layout) the scan stays.
  auto page = buildTablePage(file, id, columns, carve ? DeletedRecordScan::Off : DeletedRecordScan::ByOptions);
  if (!page) return result;
  result.read = true;
  result.faults = page->faults();
  if (page->header().pageType != kDataPageType) {
    // A page of another kind where the table's data page should be: no rows, and the
    // page counts as damaged even where it is itself a sound page.
    if (result.faults == 0) result.faults = kOwnerFault;
    return result;
  }
  std::vector<bool> refused;
  if (reading.verifyShapes && !checksumHolds(*page)) refused = misshapenRecords(*page, *reading.verifyShapes);
  result.refusedRecords = static_cast<int32_t>(std::count(refused.begin(), refused.end(), true));
  if (result.refusedRecords > 0) result.faults |= kRecordShapeFault;
  std::vector<Row>& rows = result.rows;
  rows = reading.rowsetReader ? readRowsetRows(*page, columns, refused) : readLegacyRows(*page, columns, refused);
  if (carve) {
    const std::vector<RecordShape>& shapes = *reading.carveShapes;
    for (CarvedRow& carved : readCarvedRows(*page, carvePage(*page, shapes), shapes, columns, reading.rowsetReader))
      rows.push_back(std::move(carved.row));
  }
  if (reading.pageOrigin)
    for (Row& row : rows) row.origin = *reading.pageOrigin;
  if (anyUnreadable(rows)) result.faults |= kValueFault;
  if (result.faults != 0) result.unreadRecords = unreadRecords(*page, refused);
  // A row is damaged when its page failed, or a page read for it (a forwarded record's,
  // its large values') did.
  for (Row& row : rows) row.pageFaults |= result.faults;
  // A large value cut short damages its row alone; the page is counted with the failing
  // ones so the listing's note tells of those rows.
  for (const Row& row : rows) result.faults |= row.pageFaults & kLargeValueFault;
  if (reading.skipDamaged) {
    size_t kept = rows.size();
    std::erase_if(rows, [](const Row& row) { return row.pageFaults != 0; });
    result.skippedRows = static_cast<int32_t>(kept - rows.size());
  }
  return result;
}

}  // namespace orodorev
