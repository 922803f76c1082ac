#include "cli/RowsCommand.h"

#include <iostream>
#include <optional>
#include <span>
#include <string_view>

#include "app/ApplicationState.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "cli/CliFrame.h"
#include "cli/JsonLine.h"
#include "cli/OpenDatabase.h"
#include "run/DatabaseCheck.h"
#include "storage/Snapshot.h"

namespace orodorev::cli {
namespace {

constexpr size_t kOutputChunk = 1 << 16;

struct RowsOptions {
  std::string path;
  std::string name;
  std::string type = "U ";
  bool all = false;
  bool json = false;
  bool showDeleted = false;
  bool showAdvancedDeleted = false;
  bool advanced = false;
  bool sql2000 = false;
  bool markDeleted = false;
  bool skipDamaged = false;
  std::optional<int32_t> collation;  // stored as a 32-bit number
  int page = 0;
  std::string snapshot;  // take the page mapping and the options from this snapshot file
};

// With a snapshot, the options and (without FILE) the database path are the ones it
// recorded, and the file is opened in snapshot mode. False when it is refused.
bool takeSnapshotOptions(RowsOptions& options) {
  std::string error;
  std::optional<SnapshotContents> contents = readSnapshot(options.snapshot, false, error);
  if (!contents) {
    std::cerr << error << '\n';
    return false;
  }
  const SnapshotHeader& header = contents->header;
  if (options.path.empty()) options.path = header.databasePath;
  options.sql2000 = header.sql2000;
  options.collation = header.autoCollation ? std::nullopt : std::optional<int64_t>(header.manualCollationId);
  options.showDeleted = header.showDeleted;
  options.showAdvancedDeleted = header.showAdvancedDeleted;
  appState().snapshotMode = true;
  appState().snapshotPath = options.snapshot;
  appState().snapshotDatabasePath = options.path;
  appState().snapshotAdvanced = header.advanced;
  return true;
}

// One line of texts, tab-separated or as a JSON array.
void appendLine(std::string& out, std::span<const std::string_view> texts, bool json) {
  if (json) {
    appendJsonRow(out, texts);
  } else {
    for (size_t k = 0; k < texts.size(); ++k) {
      if (k) out += '\t';
      out += texts[k];
    }
  }
  out += '\n';
}

// Prints the listed rows as the browser reads them, in chunks: the list pages are never
// kept. The header goes first, before the first row or once the listing is done.
class RowPrinter {
 public:
  RowPrinter(const HeadlessRecordsView& view, const RowsOptions& options) : view_(view), options_(options) {}

  void printHeader() {
    if (headerPrinted_) return;
    headerPrinted_ = true;
    std::vector<std::string_view> header(view_.columns.begin(), view_.columns.end());
    if (options_.markDeleted) header.insert(header.begin(), "_state");
    appendLine(out_, header, options_.json);
  }

  // Made on the decoding threads, several at once.
  void makeLine(const Row& row, std::string& text) const {
    thread_local std::vector<std::string_view> shown;
    shown.clear();
    if (options_.markDeleted) shown.push_back(rowStateText(row));
    for (const RowValue& value : row)
      if (value.ordinal != kDroppedColumnOrdinal) shown.push_back(value.valueText);
    appendLine(text, shown, options_.json);
  }

  void printLine(std::string_view line) {
    printHeader();
    out_ += line;
    if (out_.size() >= kOutputChunk) flush();
  }

  void flush() {
    std::cout << out_;
    out_.clear();
  }

 private:
  const HeadlessRecordsView& view_;
  const RowsOptions& options_;
  std::string out_;
  bool headerPrinted_ = false;
};

int printRows(RowsOptions options) {
  // FILE may be left out with a snapshot: a single name is the table's.
  if (options.name.empty()) std::swap(options.name, options.path);
  if (options.name.empty() || (options.path.empty() && options.snapshot.empty()))
    throw CLI::RequiredError(options.name.empty() ? "NAME" : "FILE or --snapshot");
  if (!options.snapshot.empty() && !takeSnapshotOptions(options)) return kExitInputUnreadable;
  appState().isSql2000 = options.sql2000;  // the catalog load decides again from the file
  if (options.collation) {
    appState().autoCollation = false;
    appState().manualCollationId = *options.collation;
  }
  auto loaded = openCatalog(options.path);
  if (!loaded) return kExitInputUnreadable;
  auto table = findNamedObject(*loaded->catalog, options.name, options.type, "table");
  if (!table) return kExitInputUnreadable;
  appState().showDeleted = options.showDeleted;
  appState().showAdvancedDeleted = options.showAdvancedDeleted;
  appState().skipDamaged = options.skipDamaged;
  // A table the mapping pass found damaged shows how far each row can be trusted; rows
  // found damaged only while they are read cannot be marked without that column, and
  // are left out instead.
  bool knownDamaged = objectsWithFailingPages(*loaded->file, *loaded->catalog).count(table->id) > 0;
  if (knownDamaged && !options.skipDamaged) options.markDeleted = true;
  std::string caption;
  // The listing's frame keeps only the caption bar's last text.
  HeadlessFrame frame([&caption](const FrameCall& call) {
    if (call.kind == FrameCallKind::CaptionText) caption = call.text;
  });
  frame.setRecording(false);
  HeadlessRecordsView view;
  RecordBrowser browser(*loaded->file, *loaded->catalog, frame, view);
  browser.setLargeValuesInFull(true);
  browser.setSkipDamagedRows(!options.markDeleted);
  RowPrinter printer(view, options);
  // The list page being read is the one after the counted ones.
  int wanted = options.page > 0 ? options.page : 1;
  browser.setLineSink([&printer](const Row& row, std::string& text) { printer.makeLine(row, text); },
                      [&](std::string_view line) {
                        if (options.all || browser.pageCounter() + 1 == wanted) printer.printLine(line);
                      });
  browser.listTable(table->name, table->type, options.advanced);
  printer.printHeader();
  if (options.all) {
    while (view.nextEnabled) browser.nextPage();
  } else {
    while (browser.pageCounter() < wanted && view.nextEnabled) browser.nextPage();
  }
  printer.flush();
  std::cerr << view.pageLabel << '\n' << caption << '\n';
  if (!browser.shortfallNote().empty() && browser.shortfallNote() != caption) std::cerr << browser.shortfallNote() << '\n';
  return kExitOk;
}

}  // namespace

void addRowsCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<RowsOptions>();
  CLI::App* command = app.add_subcommand("rows", "a table's rows decoded from its mapped data pages");
  command->add_option("FILE", options->path,
                      "primary data file (.mdf); with --snapshot it may be left out for the file the snapshot names");
  command->add_option("NAME", options->name, "table name, e.g. dbo.Orders or orders");
  command->add_option("--type", options->type, "two-character type code, \"U \" by default");
  command->add_flag("--all", options->all, "every list page, not only the first 1000 rows");
  command->add_flag("--json", options->json, "a line with the column names, then one JSON array per row");
  command->add_flag("--show-deleted", options->showDeleted, "take ghost records too");
  command->add_flag("--show-advanced-deleted", options->showAdvancedDeleted,
                    "with --show-deleted: also records the slot arrays no longer list");
  command->add_flag("--mark-deleted", options->markDeleted,
                    "a first column _state saying how far each row can be trusted: damaged (read from a page that failed "
                    "its checks), else how it was found: live, ghost, carved, stale or truncated; on by itself for a table "
                    "with pages that failed their checks");
  command->add_flag("--skip-damaged", options->skipDamaged, "leave out the rows of pages that failed their checks");
  command->add_option("--page", options->page, "list page N (1000 rows each), reached with Next from the first");
  command->add_flag("--advanced", options->advanced, "list the mapped pages instead of following the table's chains");
  command->add_flag("--sql2000", options->sql2000, "the SQL 2000 catalog layout (the file decides)");
  CLI::Option* collation = command->add_option("--collation", options->collation,
                                                "collation id to read 8-bit text with, instead of the file's");
  CLI::Option* snapshot = command->add_option("--snapshot", options->snapshot,
                                              "take the page mapping and the options from this snapshot file");
  for (const char* recorded : {"--show-deleted", "--show-advanced-deleted", "--sql2000"})
    snapshot->excludes(command->get_option(recorded));
  snapshot->excludes(collation);
  command->callback([options, &exitCode] { exitCode = printRows(*options); });
}

}  // namespace orodorev::cli
