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
  std::vector<PageId> pages;  // every page the page map gives the table
  bool rowsetReader = false;
};

// A data page of the table built as the listing builds it, compressed records
// expanded; nothing when the page cannot be read.
std::unique_ptr<PrimaryRecordPage> buildListingPage(const DatabaseFile& file, PageId page, PreparedTable& table);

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

// A table's rows as a listing with both deleted-record options and the carver would
// bring them: the live rows, the ghosts listed through their slots, the carved rows.
struct RecoveredRows {
  std::vector<Values> live;
  std::vector<Values> ghosts;
  std::vector<Values> carved;
};

std::map<std::string, RecoveredRows> listWithCarver(const std::string& path);

}  // namespace orodorev::tools
