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
  bool markOrigin = false;    // a first column _state: live, ghost, carved, stale or truncated
};

struct TableExportResult {
  std::string name;
  int64_t rows = 0;
  bool complete = false;
  std::string error;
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
