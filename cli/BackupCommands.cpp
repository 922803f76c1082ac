/*
 * Implements the restore subcommand and the backup section of info. runRestore opens every given
 * backup file plus the companions held in the application state, selects the requested set, makes
 * sure no output path is one of those inputs, then writes the data files behind a progress line
 * that a stop request can interrupt. backupInfo reaches the same kind of reader through the page
 * source of an opened database and turns its selected set, damage notes and set list into JSON,
 * with setJson, filesJson and dateJson shaping the parts.
 */
#include "cli/BackupCommands.h"

#include <filesystem>
#include <iostream>

#include "app/ApplicationState.h"
#include "backup/BackupPageSource.h"
#include "backup/BackupRestore.h"
#include "cli/CliFrame.h"
#include "cli/Progress.h"

namespace orodorev::cli {
namespace {

using backup::BackupReader;
using backup::BackupSetInfo;

// A date the set lacks becomes JSON null rather than an empty string.
nlohmann::ordered_json dateJson(const std::optional<backup::TapeDate>& date) {
  return date ? nlohmann::ordered_json(date->text()) : nlohmann::ordered_json(nullptr);
}

// major.minor.build: versionMajor 15, versionMinor 0 and build 2000 give "15.0.2000".
std::string serverVersion(const BackupSetInfo& set) {
  return std::to_string(set.versionMajor) + "." + std::to_string(set.versionMinor) + "." + std::to_string(set.build);
}

// number is the 1-based position the caller passes, the same numbering state.backupSet uses in
// runRestore.
nlohmann::ordered_json setJson(const BackupSetInfo& set, size_t number) {
  return {{"set", number},
          {"type", backup::backupKindText(set.kind)},
          {"database_name", set.databaseName},
          {"name", set.name},
          {"start", dateJson(set.startDate)},
          {"finish", dateJson(set.finishDate)},
          {"complete", set.complete}};
}

nlohmann::ordered_json filesJson(const BackupSetInfo& set) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const backup::BackedUpFile& file : set.files)
    files.push_back({{"file_id", file.fileId},
                     {"type", file.isLog ? "log" : "data"},
                     {"logical_name", file.logicalName},
                     {"physical_name", file.physicalName},
                     {"size", file.sizeBytes}});
  return files;
}

struct RestoreOptions {
  std::vector<std::string> paths;
  std::string folder;
  bool force = false;
};

// With the error_code overload a missing file compares unequal instead of throwing, so a target
// that does not exist yet never matches an input.
bool isInput(const std::string& target, const std::vector<std::string>& inputs) {
  std::error_code error;
  for (const std::string& input : inputs)
    if (std::filesystem::equivalent(target, input, error)) return true;
  return false;
}

int runRestore(RestoreOptions options) {
  const ApplicationState& state = appState();
  // Companion files join the command-line paths, so both the reader and the overlap check below
  // see them.
  options.paths.insert(options.paths.end(), state.backupCompanions.begin(), state.backupCompanions.end());
  std::string error;
  std::unique_ptr<BackupReader> reader = BackupReader::open(options.paths, &error);
  if (!reader) {
    std::cerr << "Cannot read the backup (" << error << "): " << options.paths.front() << '\n';
    return kExitInputUnreadable;
  }
  // backupSet is 1-based and 0 means no choice, which leaves the reader's own selection; set 2
  // selects index 1.
  if (state.backupSet != 0 && !reader->select(state.backupSet - 1)) {
    std::cerr << "The backup holds no set " << state.backupSet << '\n';
    return kExitUsage;
  }
  // Damage is reported but does not stop the restore; each note names the file, the byte offset
  // and the pages it cost.
  for (const backup::DamageNote& note : reader->damage())
    std::cerr << "Backup damaged: " << note.path << " at byte " << note.offset << ": " << note.what << " ("
              << note.pagesLost << " pages lost)\n";
  std::error_code made;
  std::filesystem::create_directories(options.folder, made);
  std::vector<backup::RestoreTarget> targets = backup::restoreTargets(*reader, options.folder);
  if (targets.empty()) {
    std::cerr << "The backup set holds no data file\n";
    return kExitInputUnreadable;
  }
  for (const backup::RestoreTarget& target : targets) {
    // Every target is checked before anything is written, so the command exits without writing
    // when an output path names one of the files it reads.
    if (isInput(target.path, options.paths)) {
      std::cerr << target.path << " is a file read by this restore; choose another folder\n";
      return kExitUsage;
    }
  }
  ProgressLine& progress = ProgressLine::onStandardError();
  progress.setText("Restoring the backup's data files...........");
  // The range is set on every call because the total arrives with each one; the callback returns
  // false once stopRequested reports true, and report.stopped is checked after.
  backup::RestoreReport report = backup::restoreFiles(*reader, targets, options.force, [&](int64_t done, int64_t total) {
    progress.setRange(0, total);
    progress.setPosition(done);
    return !stopRequested();
  });
  progress.clear();
  // exists picks the hint: a target that was already there gets the --force hint, otherwise the
  // message says no file was completed.
  if (!report.error.empty() || report.stopped) {
    std::cerr << (report.stopped ? std::string("The restore was stopped") : report.error)
              << (report.exists ? "; --force replaces it" : "; no file was completed") << ".\n";
    return kExitInputUnreadable;
  }
  // Each line gives the output path, the page count of the target and the pages the backup holds
  // for that file id, so a difference between the two is easy to see.
  for (const backup::RestoreTarget& target : targets)
    std::cout << target.path << '\t' << target.pageCount << " pages\t" << reader->pageCount(target.fileId)
              << " from the backup\n";
  return kExitOk;
}

}  // namespace

nlohmann::ordered_json backupInfo(const DatabaseFile& file) {
  const auto* source = dynamic_cast<const backup::BackupPageSource*>(file.pageSource());
  // A database opened from data files has no BackupPageSource, and a reader with no selected set
  // has nothing to describe; both give JSON null.
  if (!source || source->reader().selected() < 0) return nullptr;
  const BackupReader& reader = source->reader();
  const BackupSetInfo& set = reader.sets()[static_cast<size_t>(reader.selected())];
  nlohmann::ordered_json sets = nlohmann::ordered_json::array();
  for (size_t n = 0; n < reader.sets().size(); ++n) sets.push_back(setJson(reader.sets()[n], n + 1));
  int64_t lost = 0;
  // Sum of pagesLost over every damage note the reader holds.
  for (const backup::DamageNote& note : reader.damage()) lost += note.pagesLost;
  return {{"set", reader.selected() + 1},
          {"type", backup::backupKindText(set.kind)},
          {"database_name", set.databaseName},
          {"server_name", set.serverName},
          {"server_version", serverVersion(set)},
          {"database_version", set.databaseVersion},
          {"start", dateJson(set.startDate)},
          {"finish", dateJson(set.finishDate)},
          {"compressed", reader.compressed(0)},
          {"damage_notes", reader.damage().size()},
          {"pages_lost", lost},
          {"files", filesJson(set)},
          {"sets", sets}};
}

void addRestoreCommand(CLI::App& app, int& exitCode) {
  // The options live in a shared_ptr because the callback runs during parsing, after this function
  // has returned; exitCode is captured by reference and must outlive that parse as well.
  auto options = std::make_shared<RestoreOptions>();
  CLI::App* command = app.add_subcommand(
      "restore", "write a backup's data files into a folder, every page at its place, without a server");
  command->add_option("BACKUP", options->paths, "backup files (.bak): all stripes of a set, or a differential and its "
                                                "full backup")->required();
  command->add_option("--out", options->folder, "folder to write the files in")->required();
  command->add_flag("--force", options->force, "replace files that exist");
  command->callback([options, &exitCode] { exitCode = runRestore(*options); });
}

}  // namespace orodorev::cli
