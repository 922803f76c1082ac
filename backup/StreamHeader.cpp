/*
 * Decodes the 22-byte stream header and steps from one stream to the next. decodeStreamHeader
 * rejects bytes whose id, checksum or length cannot belong to a header, and nextStreamOffset
 * rounds the end of a stream up to the 4-byte alignment.
 */
#include "backup/StreamHeader.h"

#include <cstring>

#include "backup/BlockHeader.h"
#include "storage/ByteOrder.h"

namespace orodorev::backup {
namespace {

constexpr int kIdBytes = 4;
constexpr int kChecksumOffset = 20;
// No stream is longer than a petabyte; a larger length is damage and would overflow
// the offsets computed from it.
constexpr int64_t kLargestStream = int64_t{1} << 50;

bool isIdCharacter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool StreamHeader::is(const char* name) const { return std::memcmp(id.data(), name, kIdBytes) == 0; }

std::optional<StreamHeader> decodeStreamHeader(const uint8_t* bytes, int64_t size) {
  if (size < kStreamHeaderSize) return std::nullopt;
  for (int k = 0; k < kIdBytes; ++k)
    if (!isIdCharacter(bytes[k])) return std::nullopt;
  if (wordXor(bytes, kStreamHeaderWords) != readU16(bytes + kChecksumOffset)) return std::nullopt;
  uint64_t length = readU64(bytes + 8);
  if (length > static_cast<uint64_t>(kLargestStream)) return std::nullopt;
  StreamHeader header;
  std::memcpy(header.id.data(), bytes, kIdBytes);
  header.formatAttributes = readU16(bytes + 6);
  header.length = static_cast<int64_t>(length);
  return header;
}

int64_t nextStreamOffset(int64_t at, int64_t length) {
  int64_t end = at + kStreamHeaderSize + length;
  // Rounds up to a multiple of 4: a header at 100 with 5 data bytes ends at 127, and the next one
  // starts at 128.
  return (end + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment;
}

}  // namespace orodorev::backup
