#pragma once
// Deletes rows from a copy of a database file the way the engine does, to measure what
// a listing brings back. The original is only read. Rows are chosen from every user
// table with a seeded generator; their values are taken from the untouched file as the
// listing decodes them. Pages are written back with their torn bits or checksum in
// order, so the copy reads as a file the server wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace orodorev::tools {

enum class DeleteCase {
  GhostRows,              // records become ghost data records, their slots stay
  GhostPages,             // every record of a page becomes a ghost
  CleanupZeroEntry,       // ghost cleanup zeroes the slot entry; the status stays as it was
  CleanupZeroEntryGhost,  // the same, the record left with its ghost status
  CleanupCompact,         // ghost cleanup removes the entry and moves the later ones down
  CleanupCompactGhost,    // the same, the record left with its ghost status
  EmptyPageZeroEntries,   // every entry of a page zeroed, the slot count kept, records ghosts
  EmptyPageNoSlots,       // the slot count of a page set to 0
  UnlinkPage,             // a page emptied and taken out of its table's page chain
  DeallocatePage,         // the same, and freed in its page free space byte
};

const std::vector<DeleteCase>& allDeleteCases();
const char* caseName(DeleteCase deleteCase);
// Whether the rows of the case are still listed through their slots as ghosts.
bool keepsSlots(DeleteCase deleteCase);

struct SimulationOptions {
  uint32_t seed = 1;
  double rowFraction = 0.25;   // of the rows, for the cases that delete rows
  double pageFraction = 0.3;   // of the pages, for the cases that empty pages
};

struct DeletedRow {
  std::string table;
  std::vector<std::string> values;  // the listing's texts, dropped columns left out
};

struct Simulation {
  std::string copyPath;
  std::vector<DeletedRow> deleted;
  int pagesChanged = 0;
};

// Copies the file to copyPath and deletes there. Every table loses at least one row;
// only plain records of the primary file are chosen (forwarded rows stay).
Simulation simulateDeletes(const std::string& sourcePath, const std::string& copyPath, DeleteCase deleteCase,
                           const SimulationOptions& options);

// Frees pages of the primary file in its page free space bytes, in place; the pages
// themselves keep their bytes, as deallocated pages do. False when the file cannot be
// read or written.
bool freePages(const std::string& path, const std::vector<int32_t>& pageNumbers);

}  // namespace orodorev::tools
