#pragma once
// Writes a large SQL Server 2012 data file of a chosen size through the sample
// database's writer: the catalog, boot page and file structures as the sample has them,
// and up to six generated tables (see GeneratedTables) on as many pages as the size
// allows. Pages are written as they are filled, never the whole file in memory, and
// pages nothing uses stay holes of the sparse file.
//
// Every allocation interval of the file has its GAM, SGAM, DIFF and minimal-log map
// pages, every 8088 pages a PFS page; each allocation unit has one IAM page per interval
// it has extents in, chained in interval order. A clustered table is written as its
// leaf level, a chain of pages in key order; its root page names the first of them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orodorev::sample {

struct LargeDatabaseOptions {
  std::string path;
  int64_t sizeBytes = int64_t{256} << 20;
  // Share of the file's pages per table, by the tables' mix names; empty: the default.
  std::map<std::string, int> mix;
  // Rows in every table of the mix, however many pages they take; otherwise the tables
  // fill their share of the file.
  std::optional<int64_t> rowsPerTable;
  // Extents handed to a unit from one interval before the next (0: in file order).
  int32_t spreadRun = 0;
};

struct WrittenTable {
  std::string name;  // dbo.Name
  int64_t rows = 0;
  int64_t dataPages = 0;
  int64_t largeValuePages = 0;
  int32_t lastInterval = 0;  // the last allocation interval it has pages in
};

struct LargeDatabaseSummary {
  int64_t pageCount = 0;
  int64_t pagesWritten = 0;
  std::vector<WrittenTable> tables;
};

const std::map<std::string, int>& defaultMix();

// Throws std::invalid_argument on options it cannot meet, std::runtime_error on I/O errors.
LargeDatabaseSummary writeLargeDatabase(const LargeDatabaseOptions& options);

}  // namespace orodorev::sample
