// Page header, record page (every slot, one slot, the deleted-record scan), allocation
// map page and text page decoded from one page of bytes, and the page verified on its own
// (protection, header, place, layout) and its listed records held against a record shape.
//
// Input: u8 options | u16 slot | page bytes

#include "fuzz/FuzzInput.h"
#include "rows/LargeObjectPage.h"
#include "storage/AllocationMap.h"
#include "storage/PageVerification.h"
#include "storage/RecordCarver.h"
#include "storage/RecordPage.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::applyOptions(fuzz::decodeOptions(input.u8()));
  int slot = input.u16();
  auto rest = input.rest();
  PageBuffer bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(rest.size(), kPageSize)));

  PrimaryRecordPage page(bytes, nullptr);
  size_t fields = 0;
  fields += verifyPage(page.data(), {1, slot}) != 0;
  RecordShape shape;
  shape.fixedLength = slot % 64;
  shape.columnCount = 1 + slot % 7;
  shape.notNullBits = {1};
  shape.variableColumns.resize(static_cast<size_t>(slot % 3));
  for (bool misshapen : misshapenRecords(page, {shape})) fields += misshapen;
  for (size_t i = 0; i < page.records().size(); ++i)
    if (const CPrimaryRecord* record = page.record(i)) fields += record->varColumns.size();
  PrimaryRecordPage single(bytes, nullptr, slot);
  IamPage iam(bytes, nullptr);
  fields += extentList(iam).size();
  TextMixPage text(bytes, nullptr);
  for (size_t i = 0; i < text.recordCount(); ++i)
    if (const TextRecord* record = text.record(i)) fields += static_cast<size_t>(record->dataLength > 0);
  return fields == SIZE_MAX ? 1 : 0;
}
