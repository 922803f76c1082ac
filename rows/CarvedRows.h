#pragma once
// Rows of the records the carver finds on a page, read by the same readers as the
// page's listed records.

#include <optional>
#include <vector>

#include "rows/RowReader.h"
#include "storage/RecordCarver.h"

namespace orodorev {

struct CarvedRow {
  Row row;
  CarvedRecord record;
  bool matchesTable = true;  // false: an earlier shape; the columns it lacks are left empty
};

// Each carved record is read within its own bytes only, into a row of origin carved.
// Records of a ghost type are read under "Show deleted records", as every deleted record
// is. A record of an earlier shape does not hold the columns added after it was written:
// their texts are left empty and not NULL, since their values are not known.
std::vector<CarvedRow> readCarvedRows(const PrimaryRecordPage& page, const std::vector<CarvedRecord>& carved,
                                      const std::vector<RecordShape>& shapes, std::vector<ColumnDescriptor>& columns,
                                      bool rowsetReader);

// How one page of a table is read: the inputs of the per-page decode, read only.
struct PageReading {
  bool rowsetReader = true;
  // The table's record shapes, to hold the records its slot array lists against: a
  // record that fits none is not read as a row, and its page counts as damaged. Pages
  // whose checksum holds are not held against them: the server wrote them as they are.
  const std::vector<RecordShape>* verifyShapes = nullptr;
  // Rows of a page that failed its checks are left out instead of marked damaged.
  bool skipDamaged = false;
  // The table's record shapes. When given (under both deleted-record options), the
  // bytes of the page that no slot covers are carved in place of the deleted-record
  // scan, whatever the slot count says.
  const std::vector<RecordShape>* carveShapes = nullptr;
  // Set for a page the table no longer holds: every row of it takes this origin.
  std::optional<RowOrigin> pageOrigin;
};

// A page's rows, and what the page showed while they were read.
struct PageRows {
  std::vector<Row> rows;
  bool read = false;            // the page could be read
  PageFaults faults = 0;        // the page's own faults, its records' and its values'
  int32_t refusedRecords = 0;   // listed records that fit no form of the table: no rows
  int32_t unreadRecords = 0;    // listed records of a failing page that could not be read
  int32_t skippedRows = 0;      // rows of a failing page left out (skipDamaged)
};

// The rows of one data page: the records its slots list, then the carved ones in page
// order; on a page that failed its checks every row carries the page's faults. Reads
// nothing but the page and the inputs given, so pages may be decoded side by side, each
// with its own working row.
PageRows readTablePageRows(const DatabaseFile& file, PageId page, std::vector<ColumnDescriptor>& columns,
                           const PageReading& reading);

}  // namespace orodorev
