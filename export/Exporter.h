#pragma once
// Runs an export: for each chosen table, its rows are found and decoded as the listing
// finds them (same pages, same deleted-record options, same rows) but with every large
// value in full, and handed to the writer as they come.

#include <cstdint>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "catalog/Catalog.h"
#include "export/ExportWriter.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

struct ExportOptions {
  bool advancedMode = false;  // list the mapped pages instead of following the chains
  // A first column _state: damaged (a row of a page that failed its checks), else live,
  // ghost, carved, stale or truncated. A table the mapping pass found damaged gets it
  // without being asked; in a table without it, rows found damaged while it is written
  // are left out, since nothing could mark them.
  bool markOrigin = false;
};

struct TableExportResult {
  std::string name;
  int64_t rows = 0;
  bool complete = false;
  std::string error;
  int64_t damagedRows = 0;       // written, marked damaged
  int64_t unreadableValues = 0;  // written as NULL
  int64_t skippedRows = 0;       // of pages found damaged while read, where nothing could mark them
  std::string shortfall;         // why fewer rows than the catalog counts, or what was met
};

struct ExportSummary {
  std::vector<TableExportResult> tables;
  bool complete = false;  // every table written and the output finished
  bool stopped = false;
  std::string error;
};

ExportSummary runExport(const DatabaseFile& file, Catalog& catalog, const std::vector<std::string>& names,
                        ExportWriter& writer, FramePort& frame, const ExportOptions& options);

}  // namespace orodorev
