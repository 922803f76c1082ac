#include "tools/PageProtection.h"

#include <bit>

#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"

namespace orodorev::tools {
namespace {

constexpr int kFlagBitsOffset = 4;
constexpr int kProtectionOffset = 60;
constexpr int kSectors = kPageSize / kSectorSize;
constexpr uint16_t kChecksumValid = 0x200;

uint8_t& sectorEnd(uint8_t* page, int sector) { return page[kSectorSize * (sector + 1) - 1]; }

}  // namespace

uint32_t pageChecksum(const uint8_t* page) {
  uint32_t checksum = 0;
  for (int sector = 0; sector < kSectors; ++sector) {
    uint32_t overall = 0;
    for (int word = 0; word < kSectorSize / 4; ++word) {
      int offset = sector * kSectorSize + word * 4;
      if (offset != kProtectionOffset) overall ^= readU32(page + offset);
    }
    checksum ^= std::rotl(overall, kSectors - 1 - sector);
  }
  return checksum;
}

bool protectionHolds(const uint8_t* page) {
  uint16_t flags = readU16(page + kFlagBitsOffset);
  uint32_t stored = readU32(page + kProtectionOffset);
  if (flags & kChecksumValid) return pageChecksum(page) == stored;
  if (flags & kTornBitsValid) {
    uint32_t pattern = stored & 3;
    for (int sector = 1; sector < kSectors; ++sector)
      if ((page[kSectorSize * (sector + 1) - 1] & 3) != pattern) return false;
  }
  return true;
}

void protectPage(uint8_t* page) {
  uint16_t flags = readU16(page + kFlagBitsOffset);
  if (flags & kChecksumValid) {
    writeU32(page + kProtectionOffset, pageChecksum(page));
  } else if (flags & kTornBitsValid) {
    uint32_t bits = readU32(page + kProtectionOffset) & 3;
    for (int sector = 1; sector < kSectors; ++sector) {
      uint8_t& last = sectorEnd(page, sector);
      bits |= static_cast<uint32_t>(last & 3) << (2 * sector);
      last = static_cast<uint8_t>((last & 0xFC) | (bits & 3));
    }
    writeU32(page + kProtectionOffset, bits);
  }
}

}  // namespace orodorev::tools
