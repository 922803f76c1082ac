#pragma once
// What the records of one table look like on a page, as far as bytes can show it
// without knowing what the values mean: the lengths and counts a record of the table
// must carry, the null bits that must be clear, and the bounds of each variable value.
// The catalog makes one shape for the table as it is and one for every earlier form
// its columns allow; the record carver tests free page space against them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orodorev {

// The carver tries no more shapes than this per table, today's first.
constexpr size_t kMaxRecordShapes = 64;

// One variable-length column, in the order of the record's variable-column offsets.
struct VariableColumnShape {
  int32_t maxLength = 0;    // most bytes an in-row value takes; 0: up to a page
  bool unicode = false;     // UTF-16 text: an even number of bytes
  bool largeValue = false;  // text, ntext, image, xml or a max type: may hold a text pointer or root
  bool sparseColumnSet = false;  // the sparse vector of the table's sparse columns
  int32_t nullBit = 0;      // 1-based position in the null bitmap; 0 when not known
};

struct RecordShape {
  int32_t fixedLength = 0;  // bytes of fixed data between the 4-byte prefix and the column count
  int32_t columnCount = 0;  // the column count records of this shape store
  std::vector<int32_t> notNullBits;  // 1-based null bitmap positions that must be clear
  std::vector<VariableColumnShape> variableColumns;
  bool rowOverflow = true;  // any variable value may be pushed off the row (2005 and later)
  // False for an earlier form whose records lack a NOT NULL column of today's table:
  // such a record cannot be shown as a whole row of today's columns.
  bool matchesTable = true;
};

}  // namespace orodorev
