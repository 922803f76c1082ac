#include "browser/TableRows.h"

#include "app/ApplicationState.h"
#include "catalog/RecordShapes.h"

namespace orodorev {

bool isDebrisRow(const Row& row, bool nullCountsEverywhere) {
  if (row.origin == RowOrigin::Live) return false;
  auto looksEmpty = [](const std::string& text, bool nullCounts) { return text.empty() || (nullCounts && text == "NULL"); };
  size_t empty = 0;
  bool first = true;
  for (const ColumnDescriptor& column : row) {
    if (column.ordinal == kDroppedColumnOrdinal) continue;
    empty += looksEmpty(column.valueText, first || nullCountsEverywhere);
    first = false;
  }
  return !first && empty == row.size();
}

DeletedRowRecovery deletedRowRecovery(const Catalog& catalog, const TablePageList& pages) {
  if (!appState().showDeleted || !appState().showAdvancedDeleted) return {};
  return {recordShapes(catalog.schema, appState().isSql2000), pages.formerPages};
}

TableRowWalker::TableRowWalker(const DatabaseFile& file, std::vector<ColumnDescriptor>& columns, bool rowsetReader,
                               const DeletedRowRecovery* recovery)
    : file_(file), columns_(columns), rowsetReader_(rowsetReader), recovery_(recovery) {}

PageReading TableRowWalker::readingFor(PageId page) const {
  PageReading reading{rowsetReader_, nullptr, std::nullopt};
  if (!recovery_) return reading;
  if (!recovery_->shapes.empty()) reading.carveShapes = &recovery_->shapes;
  auto former = recovery_->formerPages.find(page);
  if (former != recovery_->formerPages.end()) reading.pageOrigin = former->second;
  return reading;
}

bool TableRowWalker::walk(const std::vector<PageId>& pages, RowPosition start, const Visit& visit,
                          const PageDone& pageDone) const {
  for (int64_t p = start.page; p < static_cast<int64_t>(pages.size()); ++p) {
    if (stopRequested()) return false;
    PageId page = pages[static_cast<size_t>(p)];
    std::vector<Row> rows = readTablePageRows(file_, page, columns_, readingFor(page));
    for (int64_t r = p == start.page ? start.row : 0; r < static_cast<int64_t>(rows.size()); ++r) {
      if (stopRequested()) return false;
      if (!visit(rows[static_cast<size_t>(r)], {p, r})) return false;
    }
    if (pageDone) pageDone(p);
  }
  return true;
}

}  // namespace orodorev
