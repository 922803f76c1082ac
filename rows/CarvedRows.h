#pragma once
// Rows of the records the carver finds on a page, read by the same readers as the
// page's listed records.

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

}  // namespace orodorev
