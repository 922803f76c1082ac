/*
 * Decodes the fixed 52-byte block header. The type is checked for four capital letters before any
 * field is read, and the other fields come from fixed offsets. The checksum is recomputed as the
 * XOR of the first 25 words and compared with the stored word, so a damaged header still decodes
 * and its caller judges it.
 */
#include "backup/BlockHeader.h"

#include <cstring>

#include "storage/ByteOrder.h"

namespace orodorev::backup {
namespace {

constexpr int kTypeBytes = 4;
constexpr int kChecksumOffset = 50;

bool isTypeLetters(const uint8_t* bytes) {
  for (int k = 0; k < kTypeBytes; ++k)
    if (bytes[k] < 'A' || bytes[k] > 'Z') return false;
  return true;
}

}  // namespace

bool BlockHeader::is(const char* name) const { return std::memcmp(type.data(), name, kTypeBytes) == 0; }

uint16_t wordXor(const uint8_t* bytes, int words) {
  uint16_t sum = 0;
  for (int k = 0; k < words; ++k) sum ^= readU16(bytes + 2 * k);
  return sum;
}

std::optional<BlockHeader> decodeBlockHeader(const uint8_t* bytes, int64_t size) {
  if (size < kBlockHeaderSize || !isTypeLetters(bytes)) return std::nullopt;
  BlockHeader header;
  std::memcpy(header.type.data(), bytes, kTypeBytes);
  header.attributes = readU32(bytes + 4);
  header.firstStreamOffset = readU16(bytes + 8);
  header.formatLogicalAddress = readU64(bytes + 20);
  // Words 0 to 24 cover bytes 0 to 49, so the stored checksum at byte 50 is never part of its own
  // sum.
  header.checksumMatches = wordXor(bytes, kBlockHeaderWords) == readU16(bytes + kChecksumOffset);
  return header;
}

}  // namespace orodorev::backup
