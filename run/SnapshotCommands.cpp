/*
 * Implements the Save snapshot and Load snapshot commands on the user-interface thread. Saving is
 * refused while a run is busy or winding down, or while the tree is empty or has no selection. It
 * then asks for a path and writes a header built from the loaded database and the application
 * state, together with the database's mapping, with the busy flag set around the write. Loading
 * checks only the busy flag, reads the chosen snapshot, and hands a SnapshotScan with a writable
 * log folder to the controller's openSnapshot.
 */
#include "run/SnapshotCommands.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/ApplicationState.h"
#include "storage/Snapshot.h"

namespace orodorev {
namespace {

void showBox(FramePort& frame, const std::string& text, MessageIcon icon = MessageIcon::Information) {
  frame.showMessageBox(text, icon, MessageButtons::Ok);
}

// A folder qualifies only when it is a directory and the process has write and search permission
// on it; an error from the directory test counts as not a folder.
bool writableFolder(const std::string& folder) {
  std::error_code error;
  return !folder.empty() && std::filesystem::is_directory(folder, error) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// An unset variable gives an empty string, which writableFolder rejects.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string withSnapshotExtension(const std::string& path) {
  std::filesystem::path name(path);
  // Example: "scan" gets "." and kSnapshotExtension appended, while "scan.bak" and a path ending
  // in a separator (no filename) come back unchanged.
  if (name.has_filename() && !name.has_extension()) return path + "." + kSnapshotExtension;
  return path;
}

std::string snapshotLogFolder() {
  std::string home = environment("HOME");
  // The candidates are tried in order and the first writable one is returned with a trailing
  // separator. An empty HOME empties both home-based candidates. When no candidate qualifies, the
  // result is empty.
  for (const std::string& folder : {appState().logFolder, environment("XDG_DESKTOP_DIR"),
                                    home.empty() ? std::string() : home + "/Desktop", home})
    if (writableFolder(folder)) return withTrailingSeparator(folder);
  return {};
}

bool writeLoadedSnapshot(const ScanController& controller, const std::string& path, std::string& error) {
  const DatabaseFile* database = controller.database();
  if (!database) {
    error = "No database is loaded.";
    return false;
  }
  const ApplicationState& state = appState();
  SnapshotHeader header;
  // Absolute, so that the snapshot opens the same file from any working folder.
  std::error_code ignored;
  header.databasePath = std::filesystem::absolute(database->path(), ignored).lexically_normal().string();
  header.advanced = database->advanced();
  header.autoCollation = state.autoCollation;
  header.manualCollationId = state.manualCollationId;
  header.sql2000 = state.isSql2000;
  header.showDeleted = state.showDeleted;
  header.showAdvancedDeleted = state.showAdvancedDeleted;
  return writeSnapshot(path, header, *database, error);
}

bool saveSnapshot(ScanController& controller, const FileChooser& chooseSnapshotToSave) {
  FramePort& window = controller.frame().window();
  TreePort& tree = controller.objectTree().tree();
  // A stopped scan may still be changing the maps it is asked to save.
  if (appState().busy != 0 || controller.workerRunning()) {
    showBox(window, kWaitForRunningProcess);
    return false;
  }
  // An empty list of top-level items means nothing has been scanned into the tree.
  if (tree.children(kNoTreeItem).empty()) {
    showBox(window, kSelectDatabaseFirst);
    return false;
  }
  if (tree.selectedItem() == kNoTreeItem) {
    showBox(window, kSelectTreeItemFirst);
    return false;
  }
  // A missing chooser behaves like a cancel, and so does an empty path; neither shows a message.
  std::optional<std::string> chosen = chooseSnapshotToSave ? chooseSnapshotToSave() : std::nullopt;
  if (!chosen || chosen->empty()) return false;
  std::string path = withSnapshotExtension(*chosen);

  // The busy flag keeps other commands out during the write. It is cleared before any message box,
  // whether the write succeeded or failed.
  appState().busy = 1;
  window.reportLine(kSavingSnapshot);
  std::string error;
  bool saved = writeLoadedSnapshot(controller, path, error);
  appState().busy = 0;
  if (saved) {
    window.reportLine(kSnapshotSavedIn + path);
    showBox(window, kSnapshotSavedIn + path);
  } else {
    window.reportLine(kSnapshotNotSaved);
    window.reportLine(error);
    showBox(window, kSnapshotNotSaved);
  }
  return saved;
}

std::optional<SnapshotScan> prepareSnapshotScan(ScanController& controller,
                                                const FileChooser& chooseSnapshotToLoad) {
  FramePort& window = controller.frame().window();
  if (appState().busy != 0) {
    showBox(window, kWaitForRunningProcess);
    return std::nullopt;
  }
  std::optional<std::string> chosen = chooseSnapshotToLoad ? chooseSnapshotToLoad() : std::nullopt;
  if (!chosen || chosen->empty()) return std::nullopt;
  std::string error;
  std::optional<SnapshotContents> contents = readSnapshot(*chosen, false, error);
  // On failure the reason goes both to the output pane and to an error box, and no scan is
  // prepared.
  if (!contents) {
    window.reportLine(error);
    showBox(window, error, MessageIcon::Error);
    return std::nullopt;
  }
  // The log folder is chosen now, before the scan starts, and is empty when no candidate folder is
  // writable.
  return SnapshotScan{*chosen, contents->header, snapshotLogFolder()};
}

bool loadSnapshot(ScanController& controller, const FileChooser& chooseSnapshotToLoad) {
  std::optional<SnapshotScan> scan = prepareSnapshotScan(controller, chooseSnapshotToLoad);
  // openSnapshot is reached only for a prepared scan. It checks busy again when admitting the run,
  // so a refusal there also returns false.
  return scan && controller.openSnapshot(*scan);
}

}  // namespace orodorev
