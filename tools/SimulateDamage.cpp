// Damages pages of copies of database files the ways disks damage them and prints what
// the reader makes of it, per file and kind of damage: which damaged pages the check and
// the scan report (those with a checksum or torn bits must all be reported), and how the
// rows of the damaged pages are shown: marked damaged, unmarked and right, or unmarked
// and wrong (which must not happen); rows of pages left alone must not change.
//
//   simulate_damage [--seed N] [--pages FRACTION] [--bytes N] [--foreign FILE] FILE...

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/DamageSimulator.h"

using namespace orodorev::tools;

namespace {

constexpr const char* kUsage = "usage: simulate_damage [--seed N] [--pages FRACTION] [--bytes N] [--foreign FILE] FILE...\n";

std::string temporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "simulate_damage.XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

void printProtection(const char* label, const ProtectionScore& s) {
  if (s.pages == 0) return;
  std::printf("    %-9s pages %4d  check %4d  scan %4d  rows %5lld: marked %5lld  unmarked right %5lld  unmarked WRONG %4lld\n",
              label, s.pages, s.reportedByCheck, s.reportedByScan, static_cast<long long>(s.rowsBefore),
              static_cast<long long>(s.rowsMarked), static_cast<long long>(s.rowsUnmarkedRight),
              static_cast<long long>(s.rowsUnmarkedWrong));
}

void printScore(const char* label, const DamageScore& s) {
  std::printf("  %s: rows of pages left alone changed %lld\n", label, static_cast<long long>(s.undamagedRowsChanged));
  printProtection("checksum", s.checksum);
  printProtection("torn bits", s.tornBits);
  printProtection("none", s.unprotected);
}

// What must hold: every page a checksum protects is reported, none of its rows is shown
// unmarked and wrong, and no row of a page left alone changes.
bool failed(const DamageScore& s) {
  const ProtectionScore& c = s.checksum;
  return c.reportedByCheck < c.pages || c.reportedByScan < c.pages || c.rowsUnmarkedWrong > 0 || s.undamagedRowsChanged > 0;
}

}  // namespace

int main(int argc, char** argv) {
  DamageOptions options;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    std::string argument = argv[k];
    bool hasValue = k + 1 < argc;
    if (argument == "--seed" && hasValue) {
      options.seed = static_cast<uint32_t>(std::strtoul(argv[++k], nullptr, 10));
    } else if (argument == "--pages" && hasValue) {
      options.pageFraction = std::strtod(argv[++k], nullptr);
    } else if (argument == "--bytes" && hasValue) {
      options.randomBytes = std::atoi(argv[++k]);
    } else if (argument == "--foreign" && hasValue) {
      options.foreignFile = argv[++k];
    } else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string folder = temporaryFolder();
  if (folder.empty()) return 1;
  DamageScore everything;
  for (const std::string& file : files) {
    DamageOptions perFile = options;
    // Without a file named for them, foreign pages come from the next file given.
    if (perFile.foreignFile.empty() && files.size() > 1) perFile.foreignFile = files[(&file - files.data() + 1) % files.size()];
    std::printf("%s\n", file.c_str());
    DamageScore total;
    for (DamageCase damageCase : allDamageCases()) {
      std::string copy = folder + "/" + std::filesystem::path(file).filename().string();
      DamageResult damage = simulateDamage(file, copy, damageCase, perFile);
      DamageScore score = scoreDamage(file, copy, damage);
      printScore(damageCaseName(damageCase), score);
      total += score;
      std::filesystem::remove(copy);
    }
    printScore("all", total);
    everything += total;
  }
  if (files.size() > 1) {
    std::printf("all files\n");
    printScore("all", everything);
  }
  std::filesystem::remove_all(folder);
  return failed(everything) ? 3 : 0;
}
