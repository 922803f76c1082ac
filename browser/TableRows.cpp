#include "browser/TableRows.h"

#include "app/ApplicationState.h"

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

TableRowWalker::TableRowWalker(const DatabaseFile& file, std::vector<ColumnDescriptor>& columns, bool rowsetReader)
    : file_(file), columns_(columns), rowsetReader_(rowsetReader) {}

bool TableRowWalker::walk(const std::vector<PageId>& pages, RowPosition start, const Visit& visit,
                          const PageDone& pageDone) const {
  for (int64_t p = start.page; p < static_cast<int64_t>(pages.size()); ++p) {
    if (stopRequested()) return false;
    std::vector<Row> rows = readDataPageRows(file_, pages[static_cast<size_t>(p)], columns_, rowsetReader_);
    for (int64_t r = p == start.page ? start.row : 0; r < static_cast<int64_t>(rows.size()); ++r) {
      if (stopRequested()) return false;
      if (!visit(rows[static_cast<size_t>(r)], {p, r})) return false;
    }
    if (pageDone) pageDone(p);
  }
  return true;
}

}  // namespace orodorev
