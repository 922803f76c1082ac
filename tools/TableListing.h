#pragma once
// The rows of a database's user tables as the listing decodes them, kept as plain
// texts: what the delete simulation takes from the untouched file and what it scores.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"
#include "storage/RecordShape.h"

namespace orodorev::tools {

using Values = std::vector<std::string>;

// A row's value texts, dropped columns left out.
Values valuesOf(const Row& row);

struct PreparedTable {
  std::string name;
  std::vector<ColumnDescriptor> columns;
  std::vector<RecordShape> shapes;
  std::vector<PageId> pages;  // the pages the default listing reads
  bool rowsetReader = false;
};

// Loads the catalog of the opened file and hands every user table over, prepared.
void forEachTable(const DatabaseFile& file, const std::function<void(PreparedTable&)>& visit);

struct SlotRow {
  int slot = 0;
  int32_t recordType = 0;
  int32_t offset = 0;
  int32_t length = 0;
  Values values;
};

// The rows the readers take from a page, each with the slot it came from, under the
// deleted-record options as they are set.
std::vector<SlotRow> slotRows(const DatabaseFile& file, PageId page, PreparedTable& table);

// A table's rows as the records view lists them with both deleted-record options on
// (the carver's listing), every list page, sorted by how each was found: live, ghosts
// listed through their slots, carved, and rows of pages the table no longer holds.
struct RecoveredRows {
  std::vector<Values> live;
  std::vector<Values> ghosts;
  std::vector<Values> carved;
  std::vector<Values> former;  // stale or truncated
};

// Every user table of a loaded catalog listed, with both deleted-record options on or
// both off; the options are put back afterwards.
std::map<std::string, RecoveredRows> listTables(const DatabaseFile& file, Catalog& catalog, bool deletedOptions);
std::map<std::string, RecoveredRows> listWithCarver(const std::string& path);

}  // namespace orodorev::tools
