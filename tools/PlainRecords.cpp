/*
 * Encodes one generated row into a data record. Fixed columns are written at the layout's offsets
 * and bit columns ORed into their shared byte. Variable columns are collected into reusable
 * buffers, with large values replaced by a pointer from the text pages. encode then appends column
 * count, null bitmap and, when a variable value is present, the offset array and values.
 * varCount_, present_ and complex_ are shared with storeVariable, and encode resets them at the
 * start of each row.
 */
#include "tools/PlainRecords.h"

#include <stdexcept>

#include "tools/StoredValues.h"

namespace orodorev::sample {
namespace {

constexpr uint8_t kNullBitmapBit = 0x10;
constexpr uint8_t kVarColumnsBit = 0x20;
constexpr uint16_t kComplexBit = 0x8000;
constexpr size_t kMaxRecordSize = 8060;
constexpr size_t kLongestInRowMaxValue = 2000;

}  // namespace

void PlainRecords::storeVariable(size_t column, const GeneratedValue& value, LargeValuePages* largeValues) {
  const ColumnDefinition& definition = table_.columns[column];
  // The buffer list grows only when a row has more variable columns than any earlier one; existing
  // buffers are cleared and reused.
  if (varCount_ == vars_.size()) vars_.emplace_back();
  Bytes& bytes = vars_[varCount_++];
  bytes.clear();
  present_.push_back(!value.null);
  complex_.push_back(false);
  // A null value keeps an empty buffer. It takes no bytes but still gets an offset if a later
  // variable column is present.
  if (value.null) return;
  appendCharacters(definition, value.text, bytes);
  bool offRow = definition.type == ColumnType::Text || definition.type == ColumnType::NText ||
                (definition.type == ColumnType::VarCharMax && bytes.size() > kLongestInRowMaxValue);
  if (!offRow) return;
  if (!largeValues) throw std::logic_error(table_.name + " has no text pages");
  bytes = definition.type == ColumnType::VarCharMax ? largeValues->inRowRoot(bytes) : largeValues->textPointer(bytes);
  complex_.back() = true;
}

void PlainRecords::encode(const GeneratedRow& row, LargeValuePages* largeValues, Bytes& out) {
  const std::vector<ColumnPlacement>& placements = layout_.placements();
  size_t columns = table_.columns.size();
  out.assign(layout_.fixedEnd(), 0);
  varCount_ = 0;
  present_.clear();
  complex_.clear();
  for (size_t k = 0; k < columns; ++k) {
    const ColumnPlacement& placement = placements[k];
    const GeneratedValue& value = row[k];
    if (placement.leafOffset < 0) {
      storeVariable(k, value, largeValues);
    } else if (value.null) {
      continue;
    } else if (table_.columns[k].type == ColumnType::Bit) {
      if (value.number) out[static_cast<size_t>(placement.leafOffset)] |= static_cast<uint8_t>(1 << placement.bitPosition);
    } else {
      storeFixed(table_.columns[k], value, out.data() + placement.leafOffset);
    }
  }
  size_t stored = varCount_;
  while (stored > 0 && !present_[stored - 1]) --stored;
  out[0] = stored > 0 ? kNullBitmapBit | kVarColumnsBit : kNullBitmapBit;
  out[2] = static_cast<uint8_t>(layout_.fixedEnd());
  out[3] = static_cast<uint8_t>(layout_.fixedEnd() >> 8);
  appendU16(out, static_cast<uint16_t>(columns));
  size_t bitmapAt = out.size();
  out.resize(out.size() + (columns + 7) / 8, 0);
  for (size_t k = 0; k < columns; ++k)
    if (row[k].null) out[bitmapAt + k / 8] |= static_cast<uint8_t>(1 << (k % 8));
  if (stored == 0) return;
  appendU16(out, static_cast<uint16_t>(stored));
  // Offsets are end positions from the record's start. With 20 bytes written and values of 5 and 7
  // bytes, end starts at 20 + 4 = 24, giving offsets 29 and 36.
  size_t end = out.size() + 2 * stored;
  for (size_t k = 0; k < stored; ++k) {
    end += vars_[k].size();
    appendU16(out, static_cast<uint16_t>(end | (complex_[k] ? kComplexBit : 0)));
  }
  for (size_t k = 0; k < stored; ++k) out.insert(out.end(), vars_[k].begin(), vars_[k].end());
  // The size is checked only once the whole record is built.
  if (out.size() > kMaxRecordSize) throw std::length_error("record of " + table_.name + " longer than a page holds");
}

}  // namespace orodorev::sample
