#pragma once
// Large values on the text pages (type 3) of one allocation unit, written as they come.
//
// A value of at most 64 bytes becomes a small root (see LargeValueStore). A longer one is
// cut into data records (payload: u64 blob id | u16 type 3 | data), filling the open page
// and going on over the next ones, at most 8000 bytes each. A text or ntext value then
// gets a large root record after its data records:
//   u64 blob id | u16 type 5 | u16 max links | u16 links n | u16 level 0 | u32 0 |
//   n links of 12 bytes: u32 end of the child's bytes in the value | u32 page | u16 file | u16 slot
// and the row keeps a 16-byte text pointer to the root (its blob id, page, file, slot).
// A varchar(max) value keeps its links in the row instead, as an in-row root:
//   u8 type 4 | u8 level 0 | u16 0 | u32 0 | u32 timestamp | the links as above
// Every record of one value carries the blob id of that value.

#include <cstdint>
#include <optional>

#include "tools/ExtentAllocator.h"
#include "tools/PageBuilder.h"
#include "tools/SparsePageFile.h"

namespace orodorev::sample {

class LargeValuePages {
 public:
  LargeValuePages(UnitPages& pages, SparsePageFile& file, int32_t headerObjectId, uint16_t headerIndexId);

  // The 16-byte text pointer of a text or ntext value.
  Bytes textPointer(const Bytes& value);
  // The in-row root of a varchar(max) value too long for its row.
  Bytes inRowRoot(const Bytes& value);
  void finish();

  int64_t pages() const { return pageCount_; }

 private:
  struct Link {
    uint32_t end;
    PageAddress page;
    uint16_t slot;
  };
  std::vector<Link> placeData(uint64_t blobId, const Bytes& value);
  std::pair<PageAddress, uint16_t> place(const Bytes& payload);
  void newPage();

  UnitPages& pages_;
  SparsePageFile& file_;
  int32_t objectId_;
  uint16_t indexId_;
  std::optional<PageBuilder> open_;
  int32_t openNumber_ = 0;
  int64_t pageCount_ = 0;
  uint64_t nextBlobId_;
};

}  // namespace orodorev::sample
