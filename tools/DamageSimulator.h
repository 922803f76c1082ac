#pragma once
// Damages pages of a copy of a database file the ways disks and controllers damage
// them, then measures what the reader makes of it: which damaged pages the check and the
// scan report, and whether any row that differs from the untouched file's is shown
// without the damaged mark. The original is only read. Pages are damaged after the
// server wrote them: their checksum or torn bits stay as they were.

#include <cstdint>
#include <string>
#include <vector>

namespace orodorev::tools {

enum class DamageCase {
  RandomBytes,      // a run of random bytes somewhere in the page after its header
  BitFlip,          // one bit of the page after its header flipped
  StaleSector,      // one 512-byte sector of the page written at another time than the rest
  ForeignPage,      // the page replaced by a data page of another database file
  ZeroedPage,       // the page wiped to zeros
};

const std::vector<DamageCase>& allDamageCases();
const char* damageCaseName(DamageCase damageCase);

struct DamageOptions {
  uint32_t seed = 1;
  double pageFraction = 0.25;   // of the user tables' data pages
  int randomBytes = 24;
  std::string foreignFile;      // where ForeignPage takes its pages from
};

enum class Protection { None, TornBits, Checksum };

struct DamagedPage {
  int32_t pageNumber = 0;
  Protection protection = Protection::None;
};

struct DamageResult {
  std::vector<DamagedPage> pages;
};

// Copies the file to copyPath and damages the chosen pages there.
DamageResult simulateDamage(const std::string& sourcePath, const std::string& copyPath, DamageCase damageCase,
                            const DamageOptions& options);

// What the reader made of a damaged copy.
// Counts kept apart by how the damaged pages were protected: a checksum covers every
// byte; torn bits only tell a sector written at another time; without either only the
// page's structure and its values' types can give damage away.
struct ProtectionScore {
  int pages = 0;
  int reportedByCheck = 0;         // damaged pages the check names
  int reportedByScan = 0;          // damaged pages the scan's mapping pass found failing
  int64_t rowsBefore = 0;          // rows of these pages in the untouched file
  int64_t rowsMarked = 0;          // rows of the copy shown as damaged
  int64_t rowsUnmarkedRight = 0;   // unmarked rows equal to an untouched row of their page
  int64_t rowsUnmarkedWrong = 0;   // unmarked rows that differ from every untouched row of their page
  ProtectionScore& operator+=(const ProtectionScore& other);
};

struct DamageScore {
  ProtectionScore checksum;
  ProtectionScore tornBits;
  ProtectionScore unprotected;
  int64_t undamagedRowsChanged = 0;    // rows of untouched pages shown otherwise than before
  int64_t checkFaultsOnUntouched = 0;  // faults the check reports for the untouched file
  DamageScore& operator+=(const DamageScore& other);
  ProtectionScore& of(Protection protection);
};

DamageScore scoreDamage(const std::string& sourcePath, const std::string& copyPath, const DamageResult& damage);

}  // namespace orodorev::tools
