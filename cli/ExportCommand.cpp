#include "cli/ExportCommand.h"

#include <iostream>

#include "app/ApplicationState.h"
#include "cli/CliFrame.h"
#include "cli/OpenDatabase.h"
#include "export/CsvExport.h"
#include "export/Exporter.h"
#include "export/SqlScriptExport.h"
#include "export/SqliteExport.h"

namespace orodorev::cli {
namespace {

struct ExportCommandOptions {
  std::string path;
  std::string format;
  std::string out;
  std::vector<std::string> tables;
  bool showDeleted = false;
  bool showAdvancedDeleted = false;
  bool advanced = false;
  bool sql2000 = false;
  bool markDeleted = false;
  bool skipDamaged = false;
  std::optional<int32_t> collation;  // stored as a 32-bit number
};

int runExportCommand(const ExportCommandOptions& options) {
  appState().isSql2000 = options.sql2000;
  if (options.collation) {
    appState().autoCollation = false;
    appState().manualCollationId = *options.collation;
  }
  auto loaded = openCatalog(options.path);
  if (!loaded) return kExitInputUnreadable;
  appState().showDeleted = options.showDeleted || options.showAdvancedDeleted;
  appState().showAdvancedDeleted = options.showAdvancedDeleted;
  Catalog& catalog = *loaded->catalog;
  std::vector<std::string> names = options.tables.empty() ? userTableNames(catalog) : std::vector<std::string>{};
  for (const std::string& typed : options.tables) {
    auto object = findNamedObject(catalog, typed, "U ", "user table");
    if (!object) return kExitUsage;
    if (object->type != "U ") {
      std::cerr << object->name << " is not a user table\n";
      return kExitUsage;
    }
    names.push_back(object->name);
  }
  LineEchoingFrame frame(*loaded->frame, std::cerr, false);
  Definitions definitions(*loaded->file, catalog, nullFrame());
  std::unique_ptr<ExportWriter> writer;
  if (options.format == "csv") writer = std::make_unique<CsvExport>(options.out);
  if (options.format == "sql") writer = std::make_unique<SqlScriptExport>(options.out, catalog, definitions);
  if (options.format == "sqlite") writer = std::make_unique<SqliteExport>(options.out);
  ExportOptions exportOptions;
  exportOptions.advancedMode = options.advanced;
  exportOptions.markOrigin = options.markDeleted;
  appState().skipDamaged = options.skipDamaged;
  ExportSummary summary = runExport(*loaded->file, catalog, names, *writer, frame, exportOptions);
  if (!summary.error.empty() && summary.tables.empty()) std::cerr << summary.error << '\n';
  return summary.complete ? kExitOk : kExitInputUnreadable;
}

}  // namespace

void addExportCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ExportCommandOptions>();
  CLI::App* command = app.add_subcommand("export", "write the recovered tables to CSV files, a T-SQL script or SQLite");
  command->add_option("FILE", options->path, "primary data file (.mdf)")->required();
  command->add_option("--format", options->format, "csv (a folder of files), sql or sqlite")
      ->required()
      ->check(CLI::IsMember({"csv", "sql", "sqlite"}));
  command->add_option("--out", options->out, "the folder (csv) or file to write")->required();
  command->add_option("--table", options->tables, "a table to export (repeatable); every user table by default");
  command->add_flag("--show-deleted", options->showDeleted, "take ghost records too");
  command->add_flag("--show-advanced-deleted", options->showAdvancedDeleted,
                    "also records the slot arrays no longer list (implies --show-deleted)");
  command->add_flag("--mark-deleted", options->markDeleted,
                    "a first column _state: damaged (a row of a page that failed its checks), else live, ghost, carved, "
                    "stale or truncated; on by itself for a table with pages that failed their checks");
  command->add_flag("--skip-damaged", options->skipDamaged, "leave out the rows of pages that failed their checks");
  command->add_flag("--advanced", options->advanced, "read the mapped pages instead of following the table's chains");
  command->add_flag("--sql2000", options->sql2000, "the SQL 2000 catalog layout (the file decides)");
  command->add_option("--collation", options->collation, "collation id to read 8-bit text with, instead of the file's");
  command->callback([options, &exitCode] { exitCode = runExportCommand(*options); });
}

}  // namespace orodorev::cli
