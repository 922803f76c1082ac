// A page of row- or page-compressed records (compression information, anchor record,
// dictionary) expanded with a column layout and read into rows.
//
// Input: u8 options | u8 column count | columns (see decodeColumns) | page bytes

#include "catalog/Catalog.h"
#include "fuzz/FuzzInput.h"
#include "rows/CompressedRecord.h"
#include "rows/RowReader.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::applyOptions(fuzz::decodeOptions(input.u8()));
  size_t columnCount = input.u8() % 64;
  std::vector<ColumnDescriptor> columns = fuzz::decodeColumns(input, columnCount);
  auto rest = input.rest();
  PageBuffer bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(rest.size(), kPageSize)));
  bytes.resize(kPageSize, 0);
  bytes[2] |= kCompressedPageFlag;

  TableRecordExpander expander(columns);
  setRecordExpander(&expander);
  PrimaryRecordPage page(std::move(bytes), nullptr);
  setRecordExpander(nullptr);
  size_t texts = 0;
  for (const Row& row : readRowsetRows(page, columns))
    for (const RowValue& column : row) texts += column.valueText.size();
  return texts == SIZE_MAX ? 1 : 0;
}
