// The text of one stored value of every kind, as a fixed, variable, compressed or
// variant value, and the text forms of a large value's gathered bytes.
//
// Input: u8 options | one column (see decodeColumns) | u8 value flags | value bytes

#include "catalog/Catalog.h"
#include "fuzz/FuzzInput.h"
#include "rows/LargeObjectText.h"
#include "rows/ValueRendering.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::applyOptions(fuzz::decodeOptions(input.u8()));
  ColumnDescriptor column = fuzz::decodeColumns(input, 1).front();
  uint8_t flags = input.u8();
  auto rest = input.rest();
  // An exact-size copy lets the sanitizer see any read past the value.
  std::vector<uint8_t> value(rest.begin(), rest.end());
  const uint8_t* bytes = value.empty() ? nullptr : value.data();
  int32_t length = static_cast<int32_t>(value.size());

  size_t total = 0;
  BitCursor bits;
  for (int32_t kind : {column.kind, static_cast<int32_t>(kSqlVariant)}) {
    ValueSpan span = initValueSpan(column, kind, &bits);
    span.compressed = flags & 1;
    if (span.variable || (flags & 2)) span.length = static_cast<int16_t>(std::min<int32_t>(length, INT16_MAX));
    span.available = length;
    total += renderValue(span, bytes, column).size();
  }
  ValueSpan variant = initValueSpan(column, kSqlVariant, &bits);
  variant.available = length;
  total += renderVariantValue(length, variant, bytes, column).size();

  LobFlags lobFlags{(flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0};
  LargeValueShape shape{(flags & 32) != 0, (flags & 64) != 0};
  total += largeValueText(value, lobFlags, shape).size();
  return total == SIZE_MAX ? 1 : 0;
}
