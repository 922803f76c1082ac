#pragma once
// The start-of-set block (SSET): which backup set follows and when it was written.
//
// After the 52-byte common header:
// 52 attributes u32 (bit 2: a full backup, bit 3: differential, bit 4: incremental, the log)
// 56 password encryption u16   58 data encryption u16   60 data compression u16
// 62 set number u16 (1 for the first set of the media)
// 64 set name, 68 description, 72 password, 76 user name: strings, offsets from the block
// 80 physical block address u64 (where the writer put this block)
// 88 start date (5 bytes)   93 software version major u8   94 minor u8
// 95 time zone i8, in quarter hours east of UTC

#include <cstdint>
#include <optional>
#include <string>

#include "backup/TapeFields.h"
#include "storage/ByteView.h"

namespace orodorev::backup {

constexpr uint32_t kFullSetAttribute = 1u << 2;
constexpr uint32_t kDifferentialSetAttribute = 1u << 3;
constexpr uint32_t kIncrementalSetAttribute = 1u << 4;

struct SetDescriptor {
  int setNumber = 0;
  uint32_t attributes = 0;
  std::string name;
  std::string description;
  std::string userName;
  std::optional<TapeDate> startDate;
  int softwareMajor = 0;
  int softwareMinor = 0;
  int timeZoneQuarterHours = 0;
};

// `block` holds the block from its first byte; fields it does not hold read as zero
// and strings outside it as empty.
SetDescriptor decodeSetDescriptor(ByteView block);

}  // namespace orodorev::backup
