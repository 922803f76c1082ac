#pragma once
// The uncompressed records of generated rows, laid out as TableLayout places the columns
// (the record format is RecordBuilder's data record). Text and ntext values, and
// varchar(max) values longer than 2000 bytes, go to the table's text pages; the record
// keeps their text pointer or in-row root.

#include <cstdint>
#include <vector>

#include "tools/GeneratedTables.h"
#include "tools/LargeValuePages.h"
#include "tools/TableLayout.h"

namespace orodorev::sample {

class PlainRecords {
 public:
  explicit PlainRecords(const TableDefinition& table) : table_(table), layout_(table) {}

  // `largeValues` may be null for a table without large-value columns.
  void encode(const GeneratedRow& row, LargeValuePages* largeValues, Bytes& out);

 private:
  void storeVariable(size_t column, const GeneratedValue& value, LargeValuePages* largeValues);

  const TableDefinition& table_;
  TableLayout layout_;
  std::vector<Bytes> vars_;  // kept from row to row, with their capacity
  size_t varCount_ = 0;
  std::vector<bool> present_;
  std::vector<bool> complex_;
};

}  // namespace orodorev::sample
