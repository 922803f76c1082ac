#pragma once
// The 52-byte header that starts every descriptor block of a backup's tape format
// (TAPE, SFMB, SSET, VOLB, MSCI, MSDA, MSTL, MSLS, ESET, ...).
//
//  0 type, four capital letters   4 attributes u32   8 offset of the first stream u16
// 10 OS id u8, OS version u8      12 displayable size u64   20 format logical address u64
// 28 reserved, 8 bytes            36 control block id u32   40 reserved, 4 bytes
// 44 OS data (size u16, offset u16)   48 string type u8 (2: UTF-16)   49 reserved u8
// 50 checksum u16: the XOR of the 25 little-endian words before it

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orodorev::backup {

constexpr int kBlockHeaderSize = 52;
constexpr int kBlockHeaderWords = 25;
// Every block begins on a multiple of this, counted from the start of the stream of
// blocks; blocks with no streams (SFMB) take this much or a multiple of it.
constexpr int64_t kBlockAlignment = 512;

struct BlockHeader {
  std::array<char, 4> type{};
  uint32_t attributes = 0;
  uint16_t firstStreamOffset = 0;
  uint64_t formatLogicalAddress = 0;
  bool checksumMatches = false;

  bool is(const char* name) const;
  std::string typeText() const { return std::string(type.data(), type.size()); }
};

// The XOR of `words` little-endian 16-bit words.
uint16_t wordXor(const uint8_t* bytes, int words);

// Nothing when fewer than kBlockHeaderSize bytes are given or the type is not four
// capital letters. A header whose checksum fails comes back with checksumMatches false:
// the caller decides whether its streams vouch for it.
std::optional<BlockHeader> decodeBlockHeader(const uint8_t* bytes, int64_t size);

}  // namespace orodorev::backup
