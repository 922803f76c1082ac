/*
 * Rewrites a page's protection field in place as its header flags say. The checksum flag is tested
 * first and gets a fresh checksum at offset 60. Otherwise the torn-bits flag saves each later
 * sector's last two bits and writes the pattern over them; with neither flag the page is left
 * unchanged.
 */
#include "tools/PageProtection.h"

#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "storage/PageVerification.h"

namespace orodorev::tools {
namespace {

constexpr int kFlagBitsOffset = 4;
constexpr int kProtectionOffset = 60;
constexpr int kSectors = kPageSize / kSectorSize;
constexpr uint16_t kChecksumValid = 0x200;

uint8_t& sectorEnd(uint8_t* page, int sector) { return page[kSectorSize * (sector + 1) - 1]; }

}  // namespace

void protectPage(uint8_t* page) {
  uint16_t flags = readU16(page + kFlagBitsOffset);
  if (flags & kChecksumValid) {
    writeU32(page + kProtectionOffset, pageChecksum(page));
  } else if (flags & kTornBitsValid) {
    // Only the pattern in bits 0–1 survives. Sector k's saved bits go to 2k..2k+1, so sector 3
    // lands in bits 6–7.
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
