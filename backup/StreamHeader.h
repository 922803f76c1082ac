#pragma once
// The 22-byte header before the data of every stream inside a descriptor block. Streams
// follow one another on 4-byte boundaries; an SPAD stream pads the block to its end.
//
//  0 id, four characters ("MQDA", "MQTL", "MQCI", "APAD", "SPAD", ...)
//  4 file-system attributes u16   6 format attributes u16   8 data length u64
// 16 encryption u16   18 compression u16   20 checksum u16: the XOR of the 10 words before it

#include <array>
#include <cstdint>
#include <optional>

namespace orodorev::backup {

constexpr int kStreamHeaderSize = 22;
constexpr int kStreamHeaderWords = 10;
constexpr int64_t kStreamAlignment = 4;

struct StreamHeader {
  std::array<char, 4> id{};
  uint16_t formatAttributes = 0;
  int64_t length = 0;

  bool is(const char* name) const;
};

// Nothing when fewer than kStreamHeaderSize bytes are given, the checksum fails, the
// id holds a byte that is not a printable ASCII letter or digit, or the length passes
// the largest stream any backup can hold.
std::optional<StreamHeader> decodeStreamHeader(const uint8_t* bytes, int64_t size);

// Where the next stream's header starts after a stream whose header is at `at`.
int64_t nextStreamOffset(int64_t at, int64_t length);

}  // namespace orodorev::backup
