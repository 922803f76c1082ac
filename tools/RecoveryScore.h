#pragma once
// Scores what a listing brings back after simulated deletes: every deleted row found
// with all its values is exact; a row that agrees with a deleted row in at least half
// of its values but not all is partial; any other new row is garbage. Rows the
// untouched file already yielded (its ghosts and carved older rows) are not counted.

#include <map>
#include <string>
#include <vector>

#include "tools/DeleteSimulator.h"
#include "tools/TableListing.h"

namespace orodorev::tools {

struct RecoveryScore {
  int deleted = 0;
  int exact = 0;
  int partial = 0;
  int garbage = 0;
  // Rows the default listing shows after the deletes other than the rows left: a
  // sound simulation keeps this 0.
  int listingMismatches = 0;
  // Rows the untouched file yielded that the listing no longer brings back.
  int olderLost = 0;

  RecoveryScore& operator+=(const RecoveryScore& other);
};

RecoveryScore scoreRecovery(const std::map<std::string, RecoveredRows>& before,
                            const std::map<std::string, RecoveredRows>& after, const std::vector<DeletedRow>& deleted);

// Rows a file yields beyond its live rows: its ghosts, its carved records and the rows
// of pages its tables no longer hold.
struct OlderRows {
  int ghosts = 0;
  int carved = 0;
  int former = 0;
};
OlderRows olderRows(const std::map<std::string, RecoveredRows>& tables);

}  // namespace orodorev::tools
