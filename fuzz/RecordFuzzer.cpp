// One record at a page offset: the full parse, the length-only parse of the deleted-record
// scan and the compressed anchor parse.
//
// Input: u8 options | u16 offset | u16 room | page bytes

#include "fuzz/FuzzInput.h"
#include "storage/Page.h"
#include "storage/Record.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::applyOptions(fuzz::decodeOptions(input.u8()));
  int32_t offset = input.u16() % kPageSize;
  int32_t room = input.u16() % (kPageSize + 1);
  auto rest = input.rest();
  CPage page(PageBuffer(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(rest.size(), kPageSize))),
             nullptr);
  CPrimaryRecord record(page, offset, room);
  int32_t length = CPrimaryRecord::measureRecord(page, offset);
  CPrimaryRecord anchor = CPrimaryRecord::anchorRecord(page, offset, room);
  return (length == INT32_MIN && anchor.error && record.error) ? 1 : 0;
}
