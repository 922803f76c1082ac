// Deletes rows from copies of database files the way the engine does and prints what a
// listing with the record carver brings back, per file and kind of delete.
//
//   simulate_deletes [--seed N] [--rows FRACTION] [--pages FRACTION] FILE...

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/DeleteSimulator.h"
#include "tools/RecoveryScore.h"

using namespace orodorev::tools;

namespace {

// mkdtemp replaces the X's of the pattern in place; on failure the empty string makes main exit
// with 1.
std::string temporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "simulate_deletes.XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

void printScore(const char* label, const RecoveryScore& score) {
  // Percentage of deleted rows found exactly: 37 of 40 prints 92.50%. With nothing deleted it
  // prints 100%.
  double exact = score.deleted ? 100.0 * score.exact / score.deleted : 100.0;
  std::printf("  %-40s deleted %5d  exact %5d (%6.2f%%)  partial %3d  garbage %3d  listing off %3d  older lost %3d\n",
              label, score.deleted, score.exact, exact, score.partial, score.garbage, score.listingMismatches,
              score.olderLost);
}

}  // namespace

int main(int argc, char** argv) {
  SimulationOptions options;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    std::string argument = argv[k];
    bool hasValue = k + 1 < argc;
    // An option given as the last argument has no value, so it falls through to the usage branch
    // and exits with 2.
    if (argument == "--seed" && hasValue) {
      options.seed = static_cast<uint32_t>(std::strtoul(argv[++k], nullptr, 10));
    } else if (argument == "--rows" && hasValue) {
      options.rowFraction = std::strtod(argv[++k], nullptr);
    } else if (argument == "--pages" && hasValue) {
      options.pageFraction = std::strtod(argv[++k], nullptr);
    } else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "usage: simulate_deletes [--seed N] [--rows FRACTION] [--pages FRACTION] FILE...\n");
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: simulate_deletes [--seed N] [--rows FRACTION] [--pages FRACTION] FILE...\n");
    return 2;
  }
  std::string folder = temporaryFolder();
  if (folder.empty()) return 1;
  int status = 0;
  for (const std::string& file : files) {
    // The untouched file's listing is the baseline that every delete case is scored against. An
    // empty result means the file could not be read; that file is skipped and the exit status
    // becomes 1.
    auto before = listWithCarver(file);
    if (before.empty()) {
      std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
      status = 1;
      continue;
    }
    OlderRows older = olderRows(before);
    std::printf("%s: before any delete %d ghosts, %d carved rows, %d rows of pages no longer held\n", file.c_str(),
                older.ghosts, older.carved, older.former);
    RecoveryScore total;
    for (DeleteCase deleteCase : allDeleteCases()) {
      // Each case works on a fresh copy at the same path, which is removed after scoring, so
      // deletes never accumulate across cases.
      std::string copy = folder + "/" + std::filesystem::path(file).filename().string();
      Simulation simulation = simulateDeletes(file, copy, deleteCase, options);
      RecoveryScore score = scoreRecovery(before, listWithCarver(copy), simulation.deleted);
      printScore(caseName(deleteCase), score);
      total += score;
      std::filesystem::remove(copy);
    }
    printScore("all", total);
  }
  std::filesystem::remove_all(folder);
  // Returns 1 if any file could not be read and 0 otherwise; the scores themselves never change
  // the status.
  return status;
}
