#include "export/Exporter.h"

#include <atomic>
#include <exception>
#include <set>

#include "app/ApplicationState.h"
#include "browser/RecordBrowser.h"
#include "browser/TablePages.h"
#include "browser/TableRows.h"
#include "catalog/PageOwners.h"

namespace orodorev {
namespace {

constexpr const char* kStateColumn = "_state";

// Large values are read in full while the export runs, as the listing reads them
// with placeholders.
class FullLargeValues {
 public:
  FullLargeValues() : was_(appState().listing.exchange(false)) {}
  ~FullLargeValues() { appState().listing = was_; }

 private:
  bool was_;
};

// The state column is not a value of the decoded row: the other columns keep their
// places in it.
void addStateColumn(ExportTable& table) {
  ExportColumn state;
  state.name = kStateColumn;
  state.kind = kVarChar;
  state.length = 10;
  state.nullable = false;
  table.columns.insert(table.columns.begin(), state);
}

class TableExport {
 public:
  TableExport(const DatabaseFile& file, Catalog& catalog, ExportWriter& writer, FramePort& frame,
              const ExportOptions& options)
      : file_(file),
        catalog_(catalog),
        writer_(writer),
        frame_(frame),
        options_(options),
        damagedObjects_(objectsWithFailingPages(file, catalog)) {}

  // A table whose reading throws costs that table alone: it is written as incomplete.
  TableExportResult runGuarded(const std::string& name) {
    try {
      return run(name);
    } catch (const std::exception& error) {
      TableExportResult result;
      result.name = name;
      result.error = std::string("an unexpected error: ") + error.what();
      try {
        writer_.endTable(false);
      } catch (const std::exception&) {
      }
      return result;
    }
  }

  TableExportResult run(const std::string& name) {
    TableExportResult result;
    result.name = name;
    std::optional<ExportTable> table = describeTable(catalog_, name);
    if (!table) {
      result.error = "not a user table with rows";
      return result;
    }
    bool knownDamaged = damagedObjects_.count(catalog_.schema.object.id) > 0;
    marked_ = options_.markOrigin || (knownDamaged && !appState().skipDamaged);
    if (marked_) addStateColumn(*table);
    unreadableValues_ = 0;
    // A deleted row and the live row that took its place can share a key.
    if (appState().showDeleted) table->primaryKeyColumns.clear();
    frame_.setProgressText("Exporting " + name + " ......................");
    TablePageList pages = TablePageFinder(file_, catalog_, frame_).find(options_.advancedMode);
    if (pages.stopped) {
      // The walk took the stop request for its own; the export ends on it all the same.
      appState().stopRequest = true;
      result.error = "stopped";
      return result;
    }
    frame_.setProgressRange(0, static_cast<int64_t>(pages.pages.size()));
    frame_.setProgressPosition(0);
    if (!writer_.beginTable(*table)) {
      result.error = writer_.error();
      return result;
    }
    std::vector<ColumnDescriptor> columns = catalog_.schema.descriptors;
    bool nullCounts = pages.method == ListingMethod::PageChain;
    PageFinish finish = writer_.makesRowTexts() ? rowTextFinish(*table, nullCounts) : PageFinish{};
    TableReading recovery = tableReading(catalog_, pages);
    recovery.skipDamaged = recovery.skipDamaged || !marked_;
    TableRowWalker walker(file_, columns, usesRowsetReader(catalog_), defaultDecodeWorkers(), &recovery, finish);
    std::vector<ExportValue> values(table->columns.size());
    bool writeFailed = false;
    auto visit = [&](const Row& row, RowPosition) {
      bool written;
      if (finish) {
        written = writer_.writeRowText(walker.lineOf(row));
      } else {
        if (row.empty() || isDebrisRow(row, nullCounts)) return true;
        unreadableValues_ += fill(*table, row, values);
        written = writer_.writeRow({values, row.origin});
      }
      if (!written) {
        writeFailed = true;
        return false;
      }
      ++result.rows;
      if (row.pageFaults) ++result.damagedRows;
      return true;
    };
    bool ranToEnd = walker.walk(pages.pages, {0, 0}, visit,
                                [&](int64_t page) { frame_.setProgressPosition(page + 1); });
    int64_t refused = writer_.refusedRows();
    result.rows -= refused;
    result.unreadableValues = unreadableValues_;
    result.skippedRows = walker.stats().skippedRows;
    if (ranToEnd) {
      PageReadStats stats = walker.stats();
      stats.absentPages = pages.absentPages;
      result.shortfall = listingShortfall(name, result.rows, catalog_.rowCountOf(catalog_.schema.object.id), stats);
    }
    result.complete = ranToEnd && !writeFailed && refused == 0;
    if (refused > 0) result.error = std::to_string(refused) + " refused by the table's key or NOT NULL columns";
    if (!writer_.endTable(result.complete) && result.complete) {
      result.complete = false;
      writeFailed = true;
    }
    if (writeFailed) result.error = writer_.error();
    return result;
  }

 private:
  // Each page's rows made into the writer's row texts where the page is decoded: one
  // row for each row written, holding where its text lies, debris left out.
  PageFinish rowTextFinish(const ExportTable& table, bool nullCountsEverywhere) const {
    return [this, table, nullCountsEverywhere](std::vector<Row>& rows, std::string& text) {
      std::vector<ExportValue> values(table.columns.size());
      std::vector<Row> written;
      written.reserve(rows.size());
      for (const Row& row : rows) {
        if (row.empty() || isDebrisRow(row, nullCountsEverywhere)) continue;
        Row& made = written.emplace_back();
        made.origin = row.origin;
        made.pageFaults = row.pageFaults;
        made.lineBegin = text.size();
        unreadableValues_ += fill(table, row, values);
        writer_.rowText({values, row.origin}, text);
        made.lineEnd = text.size();
      }
      rows = std::move(written);
    };
  }

  // Returns how many of the row's values could not be read: they go out as NULL.
  int64_t fill(const ExportTable& table, const Row& row, std::vector<ExportValue>& values) const {
    int64_t unreadable = 0;
    for (size_t k = 0; k < table.columns.size(); ++k) {
      const ExportColumn& column = table.columns[k];
      if (marked_ && k == 0) {
        values[k] = {rowStateText(row), false};
        continue;
      }
      if (column.valueIndex >= row.size()) {
        values[k] = {"", true};
        continue;
      }
      const RowValue& value = row[column.valueIndex];
      unreadable += value.unreadable;
      values[k] = value.unreadable ? ExportValue{"", true} : ExportValue{value.valueText, value.valueIsNull};
    }
    return unreadable;
  }

  const DatabaseFile& file_;
  Catalog& catalog_;
  ExportWriter& writer_;
  FramePort& frame_;
  const ExportOptions& options_;
  const std::set<int32_t> damagedObjects_;
  bool marked_ = false;
  // Counted where the rows are made, on the decoding threads too.
  mutable std::atomic<int64_t> unreadableValues_{0};
};

std::string tableLine(const TableExportResult& result) {
  std::string rows = std::to_string(result.rows) + (result.rows == 1 ? " row" : " rows");
  std::string notes;
  if (result.damagedRows > 0)
    notes += "; " + std::to_string(result.damagedRows) + " of them from pages that failed their checks, marked damaged";
  if (result.unreadableValues > 0)
    notes += "; " + std::to_string(result.unreadableValues) +
             (result.unreadableValues == 1 ? " value its type cannot hold, written as NULL"
                                           : " values their types cannot hold, written as NULL");
  if (result.skippedRows > 0)
    notes += "; " + std::to_string(result.skippedRows) +
             (result.skippedRows == 1 ? " row" : " rows") +
             " of pages found damaged while read left out (saved with the deleted-record marks, they are kept, marked)";
  if (result.complete) return result.name + ": " + rows + " exported" + notes + ".";
  return result.name + ": not exported completely (" + rows + " written" +
         (result.error.empty() ? "" : "; " + result.error) + notes + ").";
}

}  // namespace

ExportSummary runExport(const DatabaseFile& file, Catalog& catalog, const std::vector<std::string>& names,
                        ExportWriter& writer, FramePort& frame, const ExportOptions& options) {
  ExportSummary summary;
  FullLargeValues fullValues;
  if (!writer.start()) {
    summary.error = writer.error();
    frame.reportLine("Export failed: " + summary.error);
    return summary;
  }
  TableExport exportOne(file, catalog, writer, frame, options);
  bool everyTable = true;
  bool writeFailed = false;
  for (const std::string& name : names) {
    if (stopRequested()) break;
    TableExportResult result = exportOne.runGuarded(name);
    frame.reportLine(tableLine(result));
    if (!result.shortfall.empty()) frame.reportLine(result.shortfall);
    everyTable = everyTable && result.complete;
    summary.tables.push_back(std::move(result));
    if (!writer.error().empty()) {
      writeFailed = true;
      break;
    }
  }
  summary.stopped = stopRequested();
  // A stopped or failed export is removed; tables that could not be read leave the
  // others' output in place, and the summary says which ones are missing.
  bool keep = !summary.stopped && !writeFailed;
  if (!writer.finish(keep) && keep) {
    writeFailed = true;
    keep = false;
  }
  summary.complete = keep && everyTable && summary.tables.size() == names.size();
  if (writeFailed) summary.error = writer.error();
  if (summary.stopped) {
    frame.reportLine("Export stopped: the unfinished output was removed.");
  } else if (writeFailed) {
    frame.reportLine("Export failed: " + summary.error);
  }
  return summary;
}

}  // namespace orodorev
