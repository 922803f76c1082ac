#include "cli/ScanCommand.h"

#include <iostream>

#include "app/HeadlessTree.h"
#include "cli/CliFrame.h"
#include "app/ApplicationState.h"
#include "run/ScanWorker.h"
#include "run/SnapshotCommands.h"

namespace orodorev::cli {
namespace {

struct ScanOptions {
  RecoveryOptions recovery;
  bool advanced = false;
  // Collation ids are stored as 32-bit numbers; a wider value is a usage error.
  std::optional<int32_t> collationId;
  std::optional<std::string> logFolder;
  std::string snapshot;  // take the mapping from this snapshot file
};

// One run of the scan worker with a tree in memory, each output line printed as it comes.
// A command line run keeps a run log only where the user asks for one.
struct CliScan {
  explicit CliScan(const ScanOptions& options)
      : cliFrame(makeCliFrame(options.recovery.databasePath.empty() ? options.snapshot
                                                                    : options.recovery.databasePath)),
        log(systemLocalTime, options.logFolder ? RunLogTarget::File : RunLogTarget::Nowhere),
        logWanted(options.logFolder.has_value()) {}

  std::unique_ptr<HeadlessFrame> cliFrame;
  LineEchoingFrame frame{*cliFrame, std::cout, true};
  HeadlessTree tree;
  RunLog log;
  bool logWanted;
  ScanController controller{frame, tree, log};

  ScanOutcome finish() {
    controller.waitForWorker();
    if (logWanted && !log.isOpen()) std::cerr << "run log cannot be written: " << log.path() << '\n';
    return controller.outcome();
  }
};

RecoveryOptions recoveryOptionsOf(ScanOptions options) {
  options.recovery.recoveryMode = options.advanced ? RecoveryMode::Advanced : RecoveryMode::Standard;
  if (options.collationId) options.recovery.manualCollationId = *options.collationId;
  options.recovery.logFolder = options.logFolder.value_or("");
  return options.recovery;
}

// A snapshot scan opens the snapshot's recorded database file, or FILE when given.
bool startSnapshotScan(CliScan& run, const ScanOptions& options) {
  std::string error;
  std::optional<SnapshotContents> contents = readSnapshot(options.snapshot, false, error);
  if (!contents) {
    std::cerr << error << '\n';
    return false;
  }
  if (!options.recovery.databasePath.empty()) contents->header.databasePath = options.recovery.databasePath;
  appState().recoveryMode = options.advanced ? RecoveryMode::Advanced : RecoveryMode::Standard;
  return run.controller.openSnapshot({options.snapshot, contents->header, options.logFolder.value_or("")});
}

int runScan(const ScanOptions& options) {
  if (options.snapshot.empty() && options.recovery.databasePath.empty())
    throw CLI::RequiredError("FILE or --snapshot");
  CliScan run(options);
  bool started = options.snapshot.empty() ? run.controller.open(recoveryOptionsOf(options))
                                          : startSnapshotScan(run, options);
  if (!started) return kExitInputUnreadable;
  ScanOutcome outcome = run.finish();
  std::cout << run.tree.print();
  return outcome == ScanOutcome::Completed ? kExitOk : kExitInputUnreadable;
}

int saveSnapshotOf(const ScanOptions& options, const std::string& snapshotPath) {
  CliScan run(options);
  run.controller.open(recoveryOptionsOf(options));
  if (run.finish() != ScanOutcome::Completed) return kExitInputUnreadable;
  std::string error;
  if (!writeLoadedSnapshot(run.controller, snapshotPath, error)) {
    std::cerr << kSnapshotNotSaved << '\n' << error << '\n';
    return kExitInputUnreadable;
  }
  std::cout << kSnapshotSavedIn << snapshotPath << std::endl;
  return kExitOk;
}

// The options of a recovery run; returns those that a snapshot records.
std::vector<CLI::Option*> addRecoveryOptions(CLI::App* command, ScanOptions& options) {
  command->add_flag("--advanced", options.advanced, "advanced recovery mode");
  command->add_option("--log-dir", options.logFolder, "write the run log into this folder (default: no run log)");
  return {
      command->add_flag("--show-deleted", options.recovery.showDeleted, "take ghost records too"),
      command->add_flag("--show-advanced-deleted", options.recovery.showAdvancedDeleted,
                        "with --show-deleted: also records the slot array no longer lists"),
      command->add_flag("--sql2000", options.recovery.isSql2000, "SQL Server 2000 catalog"),
      command->add_option("--collation", options.collationId,
                          "collation id to use instead of the one the boot page names"),
  };
}

}  // namespace

void addScanCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ScanOptions>();
  CLI::App* command = app.add_subcommand("scan", "a recovery run: its output lines, then the object tree");
  command->add_option("FILE", options->recovery.databasePath,
                      "primary data file (.mdf); with --snapshot, instead of the file the snapshot names");
  std::vector<CLI::Option*> recorded = addRecoveryOptions(command, *options);
  CLI::Option* snapshot = command->add_option(
      "--snapshot", options->snapshot, "take the page mapping and the options from this snapshot file");
  for (CLI::Option* option : recorded) snapshot->excludes(option);
  command->callback([options, &exitCode] { exitCode = runScan(*options); });
}

void addSnapshotCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ScanOptions>();
  auto snapshotPath = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("snapshot", "a recovery run, then its page mapping saved to a snapshot file");
  command->add_option("FILE", options->recovery.databasePath, "primary data file (.mdf)")->required();
  command->add_option("OUT", *snapshotPath, "snapshot file to write (.MDFTVL)")->required();
  addRecoveryOptions(command, *options);
  command->callback([options, snapshotPath, &exitCode] { exitCode = saveSnapshotOf(*options, *snapshotPath); });
}

}  // namespace orodorev::cli
