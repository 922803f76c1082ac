/*
 * Copies the recovery dialog's choices, or a snapshot's recorded choices, into the shared
 * application state, where the later steps of a run read them.
 */
#include "run/RecoveryOptions.h"

namespace orodorev {

void applyRecoveryOptions(const RecoveryOptions& options) {
  ApplicationState& state = appState();
  state.databaseFilePath = options.databasePath;
  state.logFolder = withTrailingSeparator(options.logFolder);
  state.recoveryMode = options.recoveryMode;
  state.isSql2000 = options.isSql2000;
  state.showDeleted = options.showDeleted;
  state.showAdvancedDeleted = options.showAdvancedDeleted;
  // autoCollation follows whether a manual id was given. Without one, the stored manual id keeps
  // its old value.
  state.autoCollation = !options.manualCollationId.has_value();
  if (options.manualCollationId) state.manualCollationId = *options.manualCollationId;
}

void applySnapshotOptions(const SnapshotHeader& header) {
  ApplicationState& state = appState();
  state.snapshotAdvanced = header.advanced;
  state.autoCollation = header.autoCollation;
  // A snapshot with automatic collation likewise leaves the stored manual id as it was.
  if (!header.autoCollation) state.manualCollationId = header.manualCollationId;
  state.isSql2000 = header.sql2000;
  state.showDeleted = header.showDeleted;
  state.showAdvancedDeleted = header.showAdvancedDeleted;
}

std::string withTrailingSeparator(std::string folder) {
  // Only '/' counts as a separator: "logs" becomes "logs/", and "logs/" stays as it is.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace orodorev
