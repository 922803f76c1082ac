#include "export/SaveCommands.h"

#include "app/ApplicationState.h"
#include "export/CsvExport.h"
#include "export/SqlScriptExport.h"
#include "export/SqliteExport.h"
#include "rows/ModuleValues.h"

namespace orodorev {
namespace {

constexpr const char* kWaitText = "Please wait for the running process.";
constexpr const char* kSavedText = "Data saved successfully in path ";
constexpr const char* kStoppedText = "Saving was stopped; no unfinished file was kept.";
constexpr const char* kNotSavedText = "Data cannot be saved: ";

}  // namespace

bool SaveCommands::takeBusyFlag() {
  if (busyFlagHeld_) {
    busyFlagHeld_ = false;
    return true;
  }
  int32_t idle = 0;
  if (appState().busy.compare_exchange_strong(idle, 1)) {
    appState().stopRequest = false;
    return true;
  }
  frame_.showMessageBox(kWaitText, MessageIcon::Information, MessageButtons::Ok);
  return false;
}

void SaveCommands::releaseBusyFlag() {
  frame_.showProgressBar(false);
  appState().stopRequest = false;
  appState().busy = 0;
}

bool SaveCommands::finish(const ExportSummary& summary, const std::string& target) {
  std::string text;
  if (summary.stopped) {
    text = kStoppedText;
  } else if (!summary.error.empty()) {
    text = kNotSavedText + summary.error;
  } else if (!summary.complete) {
    text = kSavedText + target + ", but not every table could be read whole (see the output lines).";
  } else {
    text = kSavedText + target;
  }
  frame_.reportLine(text);
  frame_.showMessageBox(text, summary.error.empty() ? MessageIcon::Information : MessageIcon::Error, MessageButtons::Ok);
  return summary.complete;
}

bool SaveCommands::saveTable(const std::string& table, const std::string& csvPath, const ExportOptions& options) {
  if (!takeBusyFlag()) return false;
  frame_.reportLine("Saving " + table + " to " + csvPath + "..........");
  frame_.showProgressBar(true);
  CsvExport csv = CsvExport::toFile(csvPath);
  ExportSummary summary = runExport(file_, catalog_, {table}, csv, frame_, options);
  releaseBusyFlag();
  return finish(summary, csvPath);
}

bool SaveCommands::saveRecords(const ShownRows& rows, const std::string& csvPath) {
  if (!takeBusyFlag()) return false;
  ExportTable table;
  table.name = "records";
  for (const std::string& name : rows.columns) {
    ExportColumn column;
    column.name = name;
    table.columns.push_back(column);
  }
  CsvExport csv = CsvExport::toFile(csvPath);
  ExportSummary summary;
  bool written = csv.start() && csv.beginTable(table);
  std::vector<ExportValue> values(rows.columns.size());
  for (size_t r = 0; written && r < rows.texts.size(); ++r) {
    for (size_t k = 0; k < values.size(); ++k) {
      bool isNull = r < rows.nulls.size() && k < rows.nulls[r].size() && rows.nulls[r][k];
      values[k] = {k < rows.texts[r].size() ? std::string_view(rows.texts[r][k]) : std::string_view(), isNull};
    }
    written = csv.writeRow({values, RowOrigin::Live});
  }
  written = csv.endTable(written) && written;
  summary.complete = written;
  summary.error = csv.error();
  releaseBusyFlag();
  return finish(summary, csvPath);
}

bool SaveCommands::saveData(ExportFormat format, const std::string& target, const std::vector<std::string>& tables,
                            const ExportOptions& options) {
  if (!takeBusyFlag()) return false;
  frame_.reportLine("Saving " + std::to_string(tables.size()) + " tables to " + target + "..........");
  frame_.showProgressBar(true);
  Definitions definitions(file_, catalog_, nullFrame());
  std::unique_ptr<ExportWriter> writer;
  switch (format) {
    case ExportFormat::Csv: writer = std::make_unique<CsvExport>(target); break;
    case ExportFormat::Sql: writer = std::make_unique<SqlScriptExport>(target, catalog_, definitions); break;
    case ExportFormat::Sqlite: writer = std::make_unique<SqliteExport>(target); break;
  }
  ExportSummary summary = runExport(file_, catalog_, tables, *writer, frame_, options);
  releaseBusyFlag();
  return finish(summary, target);
}

}  // namespace orodorev
