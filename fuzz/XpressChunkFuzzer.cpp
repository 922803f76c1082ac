// One compressed record's bytes: its header, the completeness of its code table, and
// the XPRESS decoder on its coded bytes.
//
// Input: u8 decoded size in 512-byte units | record or coded bytes

#include <vector>

#include "backup/CompressedRecord.h"
#include "backup/XpressDecoder.h"
#include "fuzz/FuzzInput.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  int units = input.u8() % backup::kLargestChunkUnits + 1;
  auto coded = input.rest();
  static backup::XpressDecoder decoder;
  static std::vector<uint8_t> out(backup::kLargestChunk);
  size_t seen = decoder.decode(coded.data(), coded.size(), out.data(), static_cast<size_t>(units) * backup::kChunkUnit);
  if (std::optional<backup::RecordHeader> record = backup::decodeRecordHeader(coded.data(), static_cast<int64_t>(coded.size())))
    seen += static_cast<size_t>(record->totalSize);
  if (coded.size() >= backup::kHuffmanTableSize) seen += backup::isCompleteCodeTable(coded.data());
  return seen == SIZE_MAX ? 1 : 0;
}
