#pragma once
// What a click on a table shows: its records, 1000 counted rows to a list page, found
// through its IAM pages, its page chain or the page map, and paging forward and back
// from remembered row positions.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "app/RecordsViewPort.h"
#include "browser/TablePages.h"
#include "browser/TableRows.h"
#include "catalog/Catalog.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

constexpr int64_t kRowsPerListPage = 1000;

// Whether the prepared schema is a table with records. SQL 2000 catalogs have no
// rowsets, so there a table or system table is enough.
bool isListableTable(const Catalog& catalog);

// What the records list does not show of a listed row: how its record was found and
// which of its values are NULL (the list shows "NULL" for both NULL and that text).
struct ListedRow {
  RowOrigin origin = RowOrigin::Live;
  std::vector<bool> nulls;  // per shown column
  PageFaults pageFaults = 0;  // the faults of its page, when that page failed its checks
  PageId page{0, 0};
};

// "damaged" for a row of a page that failed its checks, else how its record was found.
const char* listedRowState(const ListedRow& row);

class RecordBrowser {
 public:
  RecordBrowser(const DatabaseFile& file, Catalog& catalog, FramePort& frame, RecordsViewPort& view);

  // Lists the first list page of a table ("U " or "S "); the run log line goes
  // through the frame's report line only where the listing says so.
  void listTable(const std::string& name, const std::string& type, bool advancedMode);
  void nextPage();
  void previousPage();

  // The method a table's pages are found with.
  ListingMethod chooseMethod(bool advancedMode) const;
  // Large values are shown as placeholders while listing; a caller that wants every
  // value in full (the command line) turns that off.
  void setLargeValuesInFull(bool full) { largeValuesInFull_ = full; }
  // A caller that takes each listed row as a line of text as it is read (the command
  // line prints as it goes) has the lines made on the decoding threads, beside the
  // decoding, and gets the lines alone instead of the records view and the listed-row
  // notes; captions and page labels count the rows as before. A row's values then never
  // leave the thread that decoded them. The maker appends a row's line, at least one
  // character, to its page's text; it is called from several threads at once. The sink
  // is set before a table is listed.
  using LineMaker = std::function<void(const Row& row, std::string& text)>;
  using LineSink = std::function<void(std::string_view line)>;
  void setLineSink(LineMaker maker, LineSink sink) {
    lineMaker_ = std::move(maker);
    lineSink_ = std::move(sink);
  }
  // Rows of pages that failed their checks are left out instead of listed marked
  // damaged: for a caller that cannot show the mark.
  void setSkipDamagedRows(bool skip) { skipDamagedRows_ = skip; }
  // Once a listing has reached the table's last page: why it listed fewer rows than the
  // table's catalog counts, or what it met on the way (pages failing their checks,
  // records of no known form, pages that cannot be read); empty when nothing is amiss.
  const std::string& shortfallNote() const { return shortfall_; }
  // What the pages read so far showed.
  PageReadStats readStats() const { return walker_ ? walker_->stats() : PageReadStats{}; }
  // Threads that decode a listing's pages ahead of it; 0 decodes them on the caller's
  // thread (a caller that lists many tiny tables in turn spares a thread per listing).
  void setDecodeWorkers(int workers) { decodeWorkers_ = workers; }
  const std::vector<PageId>& pageList() const { return pages_; }
  int32_t pageCounter() const { return pageCounter_; }
  // The rows of the shown list page, item by item.
  const std::vector<ListedRow>& listedRows() const { return listed_; }
  // Data pages decoded for the listed table so far, the read-ahead included.
  int64_t pagesDecoded() const { return walker_ ? walker_->pagesDecoded() : 0; }

 private:
  // Lists rows from a position until 1000 are counted; returns the rows counted.
  int64_t walk(RowPosition start, bool appendResume);
  int64_t firstRowOf(RowPosition start) const;
  void insertRow(Row& row, PageId page);
  PageFinish lineFinish() const;
  void postInsertedCaption();
  void setColumns();
  std::string pageLabel() const;
  int listedCount() const;

  const DatabaseFile& file_;
  Catalog& catalog_;
  FramePort& frame_;
  RecordsViewPort& view_;
  std::string name_;
  std::vector<ColumnDescriptor> columns_;
  bool rowsetReader_ = true;
  ListingMethod method_ = ListingMethod::MappedPages;
  std::vector<PageId> pages_;
  int64_t absentPages_ = 0;
  TableReading recovery_;
  // Kept from list page to list page: Next goes on with the pages decoded ahead.
  std::unique_ptr<TableRowWalker> walker_;
  std::deque<RowPosition> pageStarts_;
  RowPosition resume_;
  bool walkEndedFull_ = false;
  int32_t pageCounter_ = 0;
  int64_t firstRow_ = 0;
  int64_t lastRow_ = 0;
  std::pair<size_t, int64_t> marker_{0, 0};
  int32_t inserted_ = 0;
  int32_t captioned_ = 0;
  std::vector<ListedRow> listed_;
  int shownColumns_ = 0;
  bool largeValuesInFull_ = false;
  LineMaker lineMaker_;
  LineSink lineSink_;
  int decodeWorkers_ = defaultDecodeWorkers();
  bool skipDamagedRows_ = false;
  bool endReached_ = false;
  std::string shortfall_;
};

// "dbo.Customers: 0 of the 91 rows its catalog counts were listed; 4 of its 4 pages
// failed their checks, ..." or empty when the listing met nothing amiss.
std::string listingShortfall(const std::string& name, int64_t listed, std::optional<int64_t> counted,
                             const PageReadStats& stats);

}  // namespace orodorev
