#pragma once
// Decodes a table's data pages in order and hands their rows, one at a time, to a
// visitor. The listing, paging and the exports all read a table's rows through it.

#include <cstdint>
#include <functional>
#include <vector>

#include "browser/TablePages.h"
#include "catalog/Catalog.h"
#include "rows/CarvedRows.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

// A row's place: index into the page list, index among the rows decoded from that page.
struct RowPosition {
  int64_t page = 0;
  int64_t row = 0;
  bool operator==(const RowPosition&) const = default;
};

// Whether a decoded row is left out of a listing: a deleted record whose shown values
// all look empty is taken for debris. The first value looks empty when it is empty or
// "NULL", the others when empty, or also "NULL" where nullCountsEverywhere (the page
// chain's rule). A live record is never debris.
bool isDebrisRow(const Row& row, bool nullCountsEverywhere);

// What brings a table's deleted rows back under both deleted-record options: the
// record shapes every page is carved with, and the pages the table no longer holds.
struct DeletedRowRecovery {
  std::vector<RecordShape> shapes;
  std::map<PageId, RowOrigin> formerPages;
};

// Empty unless both deleted-record options are on. The catalog's working schema is the
// table's, and the pages are the ones found for it.
DeletedRowRecovery deletedRowRecovery(const Catalog& catalog, const TablePageList& pages);

class TableRowWalker {
 public:
  // What to do with a row: take it and go on, or stop before it.
  using Visit = std::function<bool(const Row& row, RowPosition at)>;
  using PageDone = std::function<void(int64_t pageIndex)>;

  // The descriptors are the working row of the row readers and, as the recovery, must
  // outlive the walker.
  TableRowWalker(const DatabaseFile& file, std::vector<ColumnDescriptor>& columns, bool rowsetReader,
                 const DeletedRowRecovery* recovery = nullptr);

  // Visits the rows from a position to the end of the page list or until the visitor or
  // the stop request stops it; returns whether it ran to the end.
  bool walk(const std::vector<PageId>& pages, RowPosition start, const Visit& visit,
            const PageDone& pageDone = {}) const;

  // The inputs of one page's decode (readTablePageRows).
  PageReading readingFor(PageId page) const;

 private:
  const DatabaseFile& file_;
  std::vector<ColumnDescriptor>& columns_;
  bool rowsetReader_;
  const DeletedRowRecovery* recovery_;
};

}  // namespace orodorev
