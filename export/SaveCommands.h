#pragma once
// The window's three save commands, without the window: "Save table" writes every row
// of the listed table to a CSV file, "Save records" the chosen rows of the records list,
// "Save SQL Data" the chosen tables as a T-SQL script, an SQLite file or a CSV folder.
// Each takes the busy flag for its run (refused with "Please wait for the running
// process." while another job runs), shows progress, adds output lines, ends on Stop,
// and closes with a box saying what was written. They run on the calling thread: the
// window calls them from a thread of its own.

#include <string>
#include <vector>

#include "app/FramePort.h"
#include "catalog/Catalog.h"
#include "export/Exporter.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

enum class ExportFormat { Csv, Sql, Sqlite };

// The rows of a records list page as they are shown: texts, and which of them are NULL.
struct ShownRows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> texts;
  std::vector<std::vector<bool>> nulls;  // per row and column; missing entries are not NULL
};

class SaveCommands {
 public:
  SaveCommands(const DatabaseFile& file, Catalog& catalog, FramePort& frame) : file_(file), catalog_(catalog), frame_(frame) {}

  // For a caller that set the busy flag itself (from 0 to 1, the stop request
  // cleared), so that no other job slips in before the save runs: the next save
  // takes that flag as its own instead of taking one. A Stop in between still counts.
  void takeOverBusyFlag() { busyFlagHeld_ = true; }

  // Every row of a table, as the listing finds them, to one CSV file.
  bool saveTable(const std::string& table, const std::string& csvPath, const ExportOptions& options);
  // Rows of the records list to a CSV file.
  bool saveRecords(const ShownRows& rows, const std::string& csvPath);
  // Tables to a script file, an SQLite file or a folder of CSV files.
  bool saveData(ExportFormat format, const std::string& target, const std::vector<std::string>& tables,
                const ExportOptions& options);

 private:
  bool takeBusyFlag();
  void releaseBusyFlag();
  bool finish(const ExportSummary& summary, const std::string& target);

  const DatabaseFile& file_;
  Catalog& catalog_;
  FramePort& frame_;
  bool busyFlagHeld_ = false;
};

}  // namespace orodorev
