/*
 * Gives each column of a table its place in the leaf record once, in the constructor, and encodes
 * rows with those places. fixedPart lays out the fixed-length bytes at their offsets. encodeRow
 * passes that part to DataRecordBuilder, adding the null bitmap and the variable-length values.
 */
#include "tools/TableLayout.h"

#include <stdexcept>

#include "tools/RecordBuilder.h"
#include "tools/ValueEncoding.h"

namespace orodorev::sample {
namespace {

constexpr int kBitsPerByte = 8;

bool isVariable(const ColumnDefinition& column) {
  return column.type == ColumnType::NVarChar || column.type == ColumnType::VarChar ||
         column.type == ColumnType::NText || column.type == ColumnType::Text || column.type == ColumnType::VarCharMax;
}

}  // namespace

TableLayout::TableLayout(const TableDefinition& table) : table_(table) {
  // Variable-length columns are numbered -1, -2, ... in table order, the same order in which
  // encodeRow adds their values.
  int16_t nextVar = -1;
  int bitByte = -1;
  // Starting full makes the first bit column open a byte; up to eight bit columns share it at
  // positions 0 to 7, and a ninth opens another.
  int bitsUsed = kBitsPerByte;
  for (size_t k = 0; k < table.columns.size(); ++k) {
    const ColumnDefinition& column = table.columns[k];
    ColumnPlacement placement;
    // The null bit is the column's 1-based position in the table.
    placement.nullBit = static_cast<int32_t>(k + 1);
    if (isVariable(column)) {
      placement.leafOffset = nextVar--;
    } else if (column.type == ColumnType::Bit) {
      if (bitsUsed == kBitsPerByte) {
        bitByte = static_cast<int>(fixedEnd_++);
        bitsUsed = 0;
      }
      placement.leafOffset = static_cast<int16_t>(bitByte);
      placement.bitPosition = static_cast<uint8_t>(bitsUsed++);
    } else {
      placement.leafOffset = static_cast<int16_t>(fixedEnd_);
      fixedEnd_ += fixedWidth(column);
    }
    placements_.push_back(placement);
  }
}

Bytes TableLayout::fixedPart(const RowValues& row) const {
  // Leaf offsets count from the record's start, including its 4-byte prefix, so the fixed part's
  // size and each index into it are 4 less. NULL and variable columns leave zeros.
  Bytes fixed(fixedEnd_ - 4, 0);
  for (size_t k = 0; k < table_.columns.size(); ++k) {
    const ColumnDefinition& column = table_.columns[k];
    const ColumnPlacement& placement = placements_[k];
    if (!row[k] || placement.leafOffset < 0) continue;
    size_t at = static_cast<size_t>(placement.leafOffset) - 4;
    if (column.type == ColumnType::Bit) {
      if (bitValue(*row[k])) fixed[at] |= static_cast<uint8_t>(1 << placement.bitPosition);
      continue;
    }
    Bytes value = encodeValue(column, *row[k]);
    std::copy(value.begin(), value.end(), fixed.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return fixed;
}

Bytes TableLayout::encodeRow(const RowValues& row, LargeValueStore& largeValues) const {
  if (row.size() != table_.columns.size())
    throw std::invalid_argument("row of " + table_.name + " has the wrong width");
  DataRecordBuilder record(fixedPart(row), static_cast<int>(table_.columns.size()));
  for (size_t k = 0; k < table_.columns.size(); ++k) {
    const ColumnDefinition& column = table_.columns[k];
    if (!row[k]) {
      // The null bit is set for fixed and variable columns alike, before the variable-only
      // handling below.
      if (!column.nullable) throw std::invalid_argument(column.name + " is NOT NULL");
      record.setNull(static_cast<int>(k + 1));
    }
    if (!isVariable(column)) continue;
    if (!row[k]) {
      record.addVar(std::nullopt);
    } else if (column.type == ColumnType::NText || column.type == ColumnType::Text) {
      // text and ntext values go to largeValues, and the record keeps what store returns, with the
      // flag set.
      record.addVar(VarValue{largeValues.store(encodeValue(column, *row[k])), true});
    } else {
      record.addVar(VarValue{encodeValue(column, *row[k]), false});
    }
  }
  return record.build();
}

}  // namespace orodorev::sample
