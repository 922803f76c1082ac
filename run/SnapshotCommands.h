#pragma once
// Save snapshot and Load snapshot: the page mapping of the loaded database goes to a
// snapshot file, and a later scan takes its mapping from one instead of reading every
// page. Both run on the user-interface thread; the file dialogs are handed in, so any
// front end (or a test) supplies its own.

#include <functional>
#include <optional>
#include <string>

#include "run/ScanWorker.h"

namespace orodorev {

constexpr const char* kSelectDatabaseFirst = "Please select database file to scan records.";
constexpr const char* kSelectTreeItemFirst = "Please select the table from tree which you want to save";
constexpr const char* kSavingSnapshot = "Saving Snapshot..Please wait....";
constexpr const char* kSnapshotSavedIn = "Snapshot Saved successfully in path ";
constexpr const char* kSnapshotNotSaved = "Snapshot cannot be saved.";

// A file dialog: the chosen path, or nothing when the user cancels.
using FileChooser = std::function<std::optional<std::string>()>;

// Save snapshot. Refused while a run is busy or winding down, without a tree, or
// without a selected tree item; then asks for the file (a name without an extension
// gets ".MDFTVL") and writes it. Its lines go to the output pane, not to the run log.
// Returns whether a snapshot was written.
bool saveSnapshot(ScanController& controller, const FileChooser& chooseSnapshotToSave);

// Load snapshot up to the start of its scan. Refused while busy; then asks for the file
// and checks it: a file that is not a plausible snapshot gets an output line and an
// error box. Returns the scan to start (its run log goes to snapshotLogFolder()), or
// nothing. A window that resets its views before a scan starts it with
// ScanController::openSnapshot once they are reset.
std::optional<SnapshotScan> prepareSnapshotScan(ScanController& controller,
                                                const FileChooser& chooseSnapshotToLoad);

// Load snapshot: prepareSnapshotScan, then the scan. Returns whether a scan started.
bool loadSnapshot(ScanController& controller, const FileChooser& chooseSnapshotToLoad);

// Writes the loaded database's snapshot to path, the options taken from the
// application state. False, with the reason in error, when it cannot.
bool writeLoadedSnapshot(const ScanController& controller, const std::string& path, std::string& error);

// The name with ".MDFTVL" appended when its last component has no extension.
std::string withSnapshotExtension(const std::string& path);

// A folder the user can write for the run log of a snapshot scan: the log folder of
// the recovery options, else the desktop folder, else the home folder.
std::string snapshotLogFolder();

}  // namespace orodorev
