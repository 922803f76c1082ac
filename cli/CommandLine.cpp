#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "app/Text.h"
#include "cli/BackupCommands.h"
#include "cli/CatalogCommands.h"
#include "cli/CheckCommand.h"
#include "cli/CliFrame.h"
#include "cli/DefinitionCommand.h"
#include "cli/ExportCommand.h"
#include "cli/MapCommands.h"
#include "cli/PageCommand.h"
#include "cli/Progress.h"
#include "cli/RowsCommand.h"
#include "cli/ScanCommand.h"

namespace orodorev::cli {
namespace {

std::string commandName(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) return command->get_name();
  return "orodorev-cli";
}

// Options of every command: they say how a backup opened as the database is read.
void addBackupOptions(CLI::App& app) {
  ApplicationState& state = appState();
  state.backupCompanions.clear();
  state.backupSet = 0;
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    command
        ->add_option("--with", state.backupCompanions,
                     "another file of a backup: a stripe of its set, or the full backup a differential applies over")
        ->type_name("FILE");
    command
        ->add_option("--backup-set", state.backupSet,
                     "which backup set of the file to read, counted from 1 (default: the last full one)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
  }
}

}  // namespace

int runCommandLine(int argc, const char* const* argv) {
  CLI::App app{"Reads SQL Server data files (.mdf, .ndf) and backups (.bak) without a server"};
  app.set_version_flag("--version", std::string("orodorev-cli ") + ORODOREV_VERSION);
  app.require_subcommand(1);
  int exitCode = kExitOk;
  addMapCommands(app, exitCode);
  addPageCommand(app, exitCode);
  addScanCommand(app, exitCode);
  addSnapshotCommand(app, exitCode);
  addCatalogCommands(app, exitCode);
  addRowsCommand(app, exitCode);
  addDefinitionCommand(app, exitCode);
  addExportCommand(app, exitCode);
  addCheckCommand(app, exitCode);
  addRestoreCommand(app, exitCode);
  addBackupOptions(app);

  orodorev::readCollationTable();
  int64_t mendedBefore = invalidUtf8Texts();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return kExitUsage;
  } catch (const std::exception& error) {
    ProgressLine::onStandardError().clear();
    std::cout.flush();
    std::cerr << "orodorev-cli " << commandName(app) << ": an unexpected error ended the command: " << error.what()
              << '\n';
    return kExitUnexpectedError;
  }
  ProgressLine::onStandardError().clear();
  int64_t mended = invalidUtf8Texts() - mendedBefore;
  if (mended > 0) {
    std::cout.flush();
    std::cerr << mended << (mended == 1 ? " text" : " texts")
              << " held bytes that are not UTF-8; U+FFFD stands in their place.\n";
  }
  return exitCode;
}

}  // namespace orodorev::cli
