#pragma once
// The tables of a generated large database and their values. Every value is a pure
// function of the table and the row number (counted from 0), so a listing of a table
// of any size can be checked against what was written without keeping it anywhere.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/SampleContent.h"

namespace orodorev::sample {

// One value before it is stored. What `number` holds depends on the column type:
//   int, bit: the value | money: ten-thousandths | decimal: the unscaled value at the
//   column's scale | datetime: seconds since 1900-01-01 | datetime2: 100 ns units since
//   0001-01-01 | uniqueidentifier: the seed of its 16 bytes
// Character types keep UTF-8 text in `text`.
struct GeneratedValue {
  bool null = false;
  int64_t number = 0;
  std::string text;

  void setNumber(int64_t value) {
    null = false;
    number = value;
  }
  void setText(std::string_view value) {
    null = false;
    text.assign(value);
  }
  void setNull() { null = true; }
};

using GeneratedRow = std::vector<GeneratedValue>;

enum class TableKind { NarrowHeap, NarrowClustered, Wide, LargeValues, RowCompressed, PageCompressed };

struct GeneratedTable {
  TableKind kind;
  const char* mixName;       // its name in the generator's --mix option
  TableDefinition definition;  // columns, key and compression; no literal rows
  void (*fill)(int64_t row, GeneratedRow& values);
};

// All six, in the order they are written.
const std::vector<GeneratedTable>& generatedTables();
const GeneratedTable* findGeneratedTable(std::string_view nameOrMixName);

// The values of one row.
GeneratedRow generatedRow(const GeneratedTable& table, int64_t row);

// The text a listing shows for a value: "NULL", 1234, 12.50, 2015-01-01 10:00:00, True...
std::string displayText(const ColumnDefinition& column, const GeneratedValue& value);

// The 16 stored bytes of a uniqueidentifier made from its seed.
void uniqueIdentifierBytes(int64_t seed, uint8_t* out);

}  // namespace orodorev::sample
