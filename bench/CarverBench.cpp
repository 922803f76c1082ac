// Times a table listing with the record carver against the plain listing: every user
// table of each file.
//
//   carver_bench [--rounds N] FILE...
//
// Both listings are the records view's (every list page of every user table): "plain"
// with the default options, "with carver" with both deleted-record options, which
// carve every page the page map gives a table.
// "emptied" lists, with the carver, a copy whose pages all have slot count 0, so every
// row comes from the carver.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ApplicationState.h"
#include "storage/RecordCarver.h"
#include "tools/DeleteSimulator.h"
#include "tools/TableListing.h"

using namespace orodorev;
using namespace orodorev::tools;

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double seconds = 0;
  size_t rows = 0;
};

size_t rowCount(const std::map<std::string, RecoveredRows>& tables) {
  size_t rows = 0;
  for (const auto& [name, table] : tables)
    rows += table.live.size() + table.ghosts.size() + table.carved.size() + table.former.size();
  return rows;
}

size_t plainListing(const DatabaseFile& file, Catalog& catalog, std::vector<PreparedTable>&) {
  return rowCount(listTables(file, catalog, false));
}

size_t carverListing(const DatabaseFile& file, Catalog& catalog, std::vector<PreparedTable>&) {
  return rowCount(listTables(file, catalog, true));
}

// The carver alone: pages built and carved, nothing decoded.
size_t carveOnly(const DatabaseFile& file, Catalog&, std::vector<PreparedTable>& tables) {
  size_t records = 0;
  for (PreparedTable& table : tables) {
    for (const PageId& id : table.pages) {
      auto buffer = file.readPage(id);
      if (!buffer) continue;
      CPage page(std::move(*buffer), &file);
      records += carvePage(page, table.shapes).size();
    }
  }
  return records;
}

template <typename List>
Timing time(const std::string& path, int rounds, List list) {
  Timing timing;
  DatabaseFile file(path, false, nullptr);
  if (!file.opened()) return timing;
  std::vector<PreparedTable> tables;
  forEachTable(file, [&](PreparedTable& table) { tables.push_back(table); });
  Catalog catalog(&file);
  loadCatalog(file, catalog, file.path());
  // The fastest round: the machine's other work only ever adds time.
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    timing.rows = list(file, catalog, tables);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (round == 0 || seconds < timing.seconds) timing.seconds = seconds;
  }
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    std::string argument = argv[k];
    if (argument == "--rounds" && k + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++k]));
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: carver_bench [--rounds N] FILE...\n");
    return 2;
  }
  std::string emptied = (std::filesystem::temp_directory_path() / "carver_bench_emptied.mdf").string();
  SimulationOptions everyPage;
  everyPage.pageFraction = 1.0;
  double plainTotal = 0;
  double carverTotal = 0;
  for (const std::string& path : files) {
    Timing plain = time(path, rounds, plainListing);
    Timing carver = time(path, rounds, carverListing);
    Timing carving = time(path, rounds, carveOnly);
    simulateDeletes(path, emptied, DeleteCase::EmptyPageNoSlots, everyPage);
    Timing carvedOnly = time(emptied, rounds, carverListing);
    std::filesystem::remove(emptied);
    plainTotal += plain.seconds;
    carverTotal += carver.seconds;
    auto perMs = [](const Timing& t) { return t.seconds > 0 ? t.rows / (t.seconds * 1e3) : 0.0; };
    std::printf("%s\n  plain        %8.2f ms %6zu rows %7.1f rows/ms\n"
                "  with carver  %8.2f ms %6zu rows %7.1f rows/ms  speed %.2f of plain\n"
                "  carving only %8.2f ms %6zu records found\n"
                "  emptied      %8.2f ms %6zu rows %7.1f rows/ms  (every row carved)\n",
                std::filesystem::path(path).filename().c_str(), plain.seconds * 1e3, plain.rows, perMs(plain),
                carver.seconds * 1e3, carver.rows, perMs(carver), plain.seconds / carver.seconds,
                carving.seconds * 1e3, carving.rows, carvedOnly.seconds * 1e3, carvedOnly.rows, perMs(carvedOnly));
  }
  std::printf("all files: listing with the carver runs at %.2f of the plain listing's speed\n", plainTotal / carverTotal);
  return 0;
}
