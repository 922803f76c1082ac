#include "export/Exporter.h"

#include "app/ApplicationState.h"
#include "browser/TablePages.h"
#include "browser/TableRows.h"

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

void addStateColumn(ExportTable& table) {
  for (ExportColumn& column : table.columns) ++column.valueIndex;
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
      : file_(file), catalog_(catalog), writer_(writer), frame_(frame), options_(options) {}

  TableExportResult run(const std::string& name) {
    TableExportResult result;
    result.name = name;
    std::optional<ExportTable> table = describeTable(catalog_, name);
    if (!table) {
      result.error = "not a user table with rows";
      return result;
    }
    if (options_.markOrigin) addStateColumn(*table);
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
    DeletedRowRecovery recovery = deletedRowRecovery(catalog_, pages);
    TableRowWalker walker(file_, columns, usesRowsetReader(catalog_), defaultDecodeWorkers(), &recovery, finish);
    std::vector<ExportValue> values(table->columns.size());
    bool writeFailed = false;
    auto visit = [&](const Row& row, RowPosition) {
      bool written;
      if (finish) {
        written = writer_.writeRowText(walker.lineOf(row));
      } else {
        if (row.empty() || isDebrisRow(row, nullCounts)) return true;
        fill(*table, row, values);
        written = writer_.writeRow({values, row.origin});
      }
      if (!written) {
        writeFailed = true;
        return false;
      }
      ++result.rows;
      return true;
    };
    bool ranToEnd = walker.walk(pages.pages, {0, 0}, visit,
                                [&](int64_t page) { frame_.setProgressPosition(page + 1); });
    int64_t refused = writer_.refusedRows();
    result.rows -= refused;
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
        made.lineBegin = text.size();
        fill(table, row, values);
        writer_.rowText({values, row.origin}, text);
        made.lineEnd = text.size();
      }
      rows = std::move(written);
    };
  }

  void fill(const ExportTable& table, const Row& row, std::vector<ExportValue>& values) const {
    for (size_t k = 0; k < table.columns.size(); ++k) {
      const ExportColumn& column = table.columns[k];
      if (options_.markOrigin && k == 0) {
        values[k] = {rowOriginText(row.origin), false};
        continue;
      }
      if (column.valueIndex >= row.size()) {
        values[k] = {"", true};
        continue;
      }
      const RowValue& value = row[column.valueIndex];
      values[k] = {value.valueText, value.valueIsNull};
    }
  }

  const DatabaseFile& file_;
  Catalog& catalog_;
  ExportWriter& writer_;
  FramePort& frame_;
  const ExportOptions& options_;
};

std::string tableLine(const TableExportResult& result) {
  std::string rows = std::to_string(result.rows) + (result.rows == 1 ? " row" : " rows");
  if (result.complete) return result.name + ": " + rows + " exported.";
  return result.name + ": not exported completely (" + rows + " written" +
         (result.error.empty() ? "" : "; " + result.error) + ").";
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
    TableExportResult result = exportOne.run(name);
    frame.reportLine(tableLine(result));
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
