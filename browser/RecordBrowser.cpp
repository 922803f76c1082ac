#include "browser/RecordBrowser.h"

#include <algorithm>
#include <cinttypes>
#include <set>

#include "app/ApplicationState.h"

namespace orodorev {
namespace {

std::string format(const char* pattern, long long a, long long b) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

const char* listedRowState(const ListedRow& row) { return row.pageFaults ? "damaged" : rowOriginText(row.origin); }

bool isListableTable(const Catalog& catalog) {
  const TableSchema& schema = catalog.schema;
  if (schema.hasRowset) return true;
  return appState().isSql2000 && (schema.object.type == "U " || schema.object.type == "S ");
}

RecordBrowser::RecordBrowser(const DatabaseFile& file, Catalog& catalog, FramePort& frame, RecordsViewPort& view)
    : file_(file), catalog_(catalog), frame_(frame), view_(view) {}

ListingMethod RecordBrowser::chooseMethod(bool advancedMode) const {
  return TablePageFinder(file_, catalog_, frame_).chooseMethod(advancedMode);
}

void RecordBrowser::setColumns() {
  view_.deleteAllItems();
  shownColumns_ = 0;
  for (const ColumnDescriptor& column : columns_) {
    if (!appState().isSql2000 && column.ordinal == kDroppedColumnOrdinal) continue;
    view_.insertColumn(shownColumns_++, column.name);
  }
}

namespace {

bool isShownValue(const RowValue& value) { return value.ordinal != kDroppedColumnOrdinal; }

}  // namespace

// With a line sink the decoding threads keep only the rows a listing counts, each with
// its line, and an empty line for one it does not show.
PageFinish RecordBrowser::lineFinish() const {
  if (!lineMaker_) return {};
  bool nullCountsEverywhere = method_ == ListingMethod::PageChain;
  return [maker = lineMaker_, nullCountsEverywhere](std::vector<Row>& rows, std::string& text) {
    std::vector<Row> lines;
    lines.reserve(rows.size());
    for (const Row& row : rows) {
      if (row.empty()) continue;
      Row& line = lines.emplace_back();
      line.origin = row.origin;
      line.lineBegin = text.size();
      if (!isDebrisRow(row, nullCountsEverywhere) && std::any_of(row.begin(), row.end(), isShownValue))
        maker(row, text);
      line.lineEnd = text.size();
    }
    rows = std::move(lines);
  };
}

void RecordBrowser::insertRow(Row& row, PageId page) {
  if (lineSink_) {
    std::string_view line = walker_->lineOf(row);
    if (line.empty()) return;
    lineSink_(line);
    ++inserted_;
    return;
  }
  // Debris is counted as listed, not shown.
  if (isDebrisRow(row, method_ == ListingMethod::PageChain)) return;
  ListedRow listed{row.origin, {}, row.pageFaults, page};
  listed.nulls.reserve(row.size());
  std::vector<std::string> texts;
  texts.reserve(row.size());
  for (RowValue& column : row) {
    if (column.ordinal == kDroppedColumnOrdinal) continue;
    listed.nulls.push_back(column.valueIsNull);
    texts.push_back(std::move(column.valueText));
  }
  if (texts.empty()) return;
  view_.takeRow(inserted_, std::move(texts));
  if (row.origin != RowOrigin::Live || row.pageFaults) view_.setRowOrigin(inserted_, rowStateText(row));
  if (row.pageFaults) view_.setRowNote(inserted_, rowDamageNote(page, row.pageFaults));
  ++inserted_;
  listed_.push_back(std::move(listed));
}

// Rows given to a line sink never reach the view.
int RecordBrowser::listedCount() const { return lineSink_ ? inserted_ : view_.itemCount(); }

// The running count in the caption bar, posted once a data page rather than once a row:
// the listing's own caption replaces it when the list page is done.
void RecordBrowser::postInsertedCaption() {
  if (inserted_ == captioned_) return;
  captioned_ = inserted_;
  frame_.setCaptionText(format(" row %lld inserted", inserted_, 0));
}

int64_t RecordBrowser::walk(RowPosition start, bool appendResume) {
  if (!walker_) return 0;
  inserted_ = 0;
  captioned_ = 0;
  listed_.clear();
  walkEndedFull_ = false;
  int64_t counted = 0;
  auto visit = [&](Row& row, RowPosition at) {
    if (counted == kRowsPerListPage) {
      resume_ = at;
      if (appendResume) pageStarts_.push_back(resume_);
      walkEndedFull_ = true;
      return false;
    }
    // The rows of a line sink's walk are all counted, and have no values.
    if (row.empty() && !lineSink_) return true;
    ++counted;
    insertRow(row, pages_[static_cast<size_t>(at.page)]);
    return true;
  };
  bool ended = walker_->walk(pages_, start, visit, [&](int64_t page) {
    postInsertedCaption();
    frame_.setProgressPosition(page + 1);
  });
  postInsertedCaption();
  if (ended && !endReached_) {
    endReached_ = true;
    PageReadStats stats = walker_->stats();
    stats.absentPages = absentPages_;
    shortfall_ = listingShortfall(name_, firstRowOf(start) + counted, catalog_.rowCountOf(catalog_.schema.object.id),
                                  stats);
    if (!shortfall_.empty()) frame_.reportLine(shortfall_);
  }
  return counted;
}

// The number of rows listed before a position a walk starts from.
int64_t RecordBrowser::firstRowOf(RowPosition start) const {
  if (start == RowPosition{0, 0}) return 0;
  return lastRow_;
}

std::string RecordBrowser::pageLabel() const {
  char text[128];
  std::snprintf(text, sizeof text, "Page%d - [%lld](%lld-%lld) Records", pageCounter_,
                static_cast<long long>(lastRow_ - firstRow_), static_cast<long long>(lastRow_ == 0 ? 0 : firstRow_ + 1),
                static_cast<long long>(lastRow_));
  return text;
}

void RecordBrowser::listTable(const std::string& name, const std::string& type, bool advancedMode) {
  view_.deleteAllItems();
  view_.setDefinitionText("");
  view_.setPageLabel("");
  for (int k = 0; k < shownColumns_; ++k) view_.deleteColumn(0);
  shownColumns_ = 0;
  name_ = name;
  walker_.reset();
  pageCounter_ = 0;
  marker_ = {0, 0};
  pages_.clear();
  recovery_ = {};
  pageStarts_.clear();
  endReached_ = false;
  shortfall_.clear();
  columns_ = catalog_.prepareObjectSchema(name, type, {});
  bool table = isListableTable(catalog_) && !columns_.empty();
  if (table) {
    view_.showList(true);
    view_.showPageLabel(true);
    view_.showButtons(true);
    view_.enablePrevious(false);
    view_.enableNext(false);
    view_.showDefinition(false);
    setColumns();
    rowsetReader_ = usesRowsetReader(catalog_);
    appState().listing = !largeValuesInFull_;
    TablePageList found = TablePageFinder(file_, catalog_, frame_).find(advancedMode);
    method_ = found.method;
    recovery_ = tableReading(catalog_, found);
    recovery_.skipDamaged = recovery_.skipDamaged || skipDamagedRows_;
    pages_ = std::move(found.pages);
    absentPages_ = found.absentPages;
    walker_ = std::make_unique<TableRowWalker>(file_, columns_, rowsetReader_, decodeWorkers_, &recovery_,
                                               lineFinish());
    pageStarts_.push_back({0, 0});
    frame_.setProgressRange(0, static_cast<int64_t>(catalog_.schema.dataPages.size()));
    frame_.setProgressPosition(0);
    int64_t counted = walk({0, 0}, true);
    firstRow_ = 0;
    lastRow_ = counted;
    if (counted > 0) {
      std::string end = method_ == ListingMethod::PageChain ? std::to_string(listedCount())
                                                             : format("%lld rows to %lld", 0, counted);
      if (method_ == ListingMethod::PageChain) lastRow_ = listedCount();
      frame_.setCaptionText(end);
      frame_.reportLine(end);
    }
    appState().stopRequest = false;
    appState().listing = false;
  } else {
    view_.showList(false);
    firstRow_ = lastRow_ = 0;
  }
  view_.enablePrevious(false);
  view_.enableNext(pageStarts_.size() > 1);
  ++pageCounter_;
  int n = table ? listedCount() : 0;
  char label[128];
  std::snprintf(label, sizeof label, "Page%d - [%d](%d-%d) Records", pageCounter_, n, n == 0 ? 0 : 1, n);
  view_.setPageLabel(label);
  std::string caption = name + "[" + std::to_string(n) + "]";
  frame_.setCaptionText(caption);
  frame_.reportLine(caption);
  if (!shortfall_.empty()) frame_.setCaptionText(shortfall_);
  view_.repaint();
  frame_.reportLine("Scanning process completed.");
}

void RecordBrowser::nextPage() {
  view_.setPageLabel("");
  size_t n = pageStarts_.size();
  if (n <= 1) {
    view_.enableNext(false);
    return;
  }
  if (std::make_pair(n, resume_.row) == marker_) {
    view_.enableNext(false);
    return;
  }
  view_.enableNext(true);
  view_.enablePrevious(true);
  view_.deleteAllItems();
  marker_ = {n, resume_.row};
  appState().listing = !largeValuesInFull_;
  int64_t counted = walk(resume_, true);
  appState().listing = false;
  firstRow_ = lastRow_;
  lastRow_ += counted;
  ++pageCounter_;
  std::string caption = format("%lld rows to %lld", firstRow_, lastRow_);
  frame_.setCaptionText(caption);
  frame_.reportLine(caption);
  view_.setPageLabel(pageLabel());
  view_.repaint();
  if (!walkEndedFull_ && std::make_pair(pageStarts_.size(), resume_.row) == marker_) view_.enableNext(false);
}

// Back one list page. The page-start list keeps the starts of every page up to and
// including the one shown before the move, so the last page of a table goes back
// exactly one page too.
void RecordBrowser::previousPage() {
  view_.setPageLabel("");
  if (pageStarts_.size() <= 1) {
    view_.enablePrevious(false);
    view_.enableNext(true);
    return;
  }
  int32_t target = std::max(1, pageCounter_ - 1);
  view_.enableNext(true);
  if (target == 1) view_.enablePrevious(false);
  pageStarts_.resize(std::min(pageStarts_.size(), static_cast<size_t>(target) + 1));
  RowPosition start = pageStarts_[static_cast<size_t>(target) - 1];
  marker_ = {0, -1};
  view_.deleteAllItems();
  appState().listing = !largeValuesInFull_;
  int64_t counted = walk(start, false);
  appState().listing = false;
  if (pageStarts_.size() > static_cast<size_t>(target)) resume_ = pageStarts_[static_cast<size_t>(target)];
  firstRow_ = static_cast<int64_t>(target - 1) * kRowsPerListPage;
  lastRow_ = firstRow_ + counted;
  pageCounter_ = target;
  std::string caption = format("%lld rows to %lld", firstRow_, lastRow_);
  frame_.setCaptionText(caption);
  frame_.reportLine(caption);
  view_.setPageLabel(pageLabel());
  view_.repaint();
}

std::string listingShortfall(const std::string& name, int64_t listed, std::optional<int64_t> counted,
                             const PageReadStats& stats) {
  auto plural = [](int64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  std::vector<std::string> parts;
  if (stats.failingPages > 0) {
    std::string part = stats.failingPages < stats.pages
                           ? std::to_string(stats.failingPages) + " of its " + std::to_string(stats.pages) +
                                 " pages failed their checks"
                           : (stats.pages == 1 ? std::string("its page failed its checks")
                                               : "all its " + std::to_string(stats.pages) + " pages failed their checks");
    if (stats.skippedRows > 0) part += ", " + plural(stats.skippedRows, "row", "rows") + " on them left out";
    int64_t marked = stats.rowsOnFailingPages - stats.skippedRows;
    if (marked > 0) part += ", " + plural(marked, "row", "rows") + " on them listed marked damaged";
    parts.push_back(part);
  }
  if (stats.refusedRecords > 0)
    parts.push_back(plural(stats.refusedRecords, "record fits", "records fit") + " no form of the table and " +
                    (stats.refusedRecords == 1 ? "was" : "were") + " not read");
  if (stats.unreadRecords > 0)
    parts.push_back(plural(stats.unreadRecords, "record", "records") + " of those pages could not be read");
  if (stats.unreadablePages > 0) parts.push_back(plural(stats.unreadablePages, "page", "pages") + " could not be read");
  if (stats.absentPages > 0)
    parts.push_back(plural(stats.absentPages, "page", "pages") + " its allocation pages name " +
                    (stats.absentPages == 1 ? "is" : "are") + " not in the backup");
  bool fewer = counted && listed < *counted;
  if (parts.empty() && !fewer) return {};
  std::string note = name + ": " + std::to_string(listed);
  note += counted ? " of the " + plural(*counted, "row", "rows") + " its catalog counts listed" : " rows listed";
  if (parts.empty()) return note + "; every page read passed its checks, the rest lie on pages its chain and allocation pages do not reach.";
  for (size_t k = 0; k < parts.size(); ++k) note += (k == 0 ? "; " : ", ") + parts[k];
  return note + ".";
}

}  // namespace orodorev
