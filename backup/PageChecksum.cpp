/*
 * Checks the per-sector XOR checksum that the header describes: computePageChecksum folds each
 * sector's words into one value, and checksumMatches compares that value with the stored word. The
 * result means something only when carriesChecksum finds the flag set.
 */
#include "backup/PageChecksum.h"

#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"

namespace orodorev::backup {
namespace {

constexpr int kSectors = kPageSize / kSectorSize;
constexpr int kWordsPerSector = kSectorSize / 4;
constexpr int kChecksumOffset = 60;
constexpr int kFlagsOffset = 4;

// The zero case is kept apart because shifting a u32 right by 32 is undefined, and the last sector
// (index 15) rotates by zero.
uint32_t rotateLeft(uint32_t value, int bits) { return bits == 0 ? value : (value << bits) | (value >> (32 - bits)); }

}  // namespace

bool carriesChecksum(const uint8_t* page) { return (readU16(page + kFlagsOffset) & kPageChecksumFlag) != 0; }

uint32_t computePageChecksum(const uint8_t* page) {
  uint32_t checksum = 0;
  for (int sector = 0; sector < kSectors; ++sector) {
    uint32_t words = 0;
    const uint8_t* bytes = page + sector * kSectorSize;
    for (int k = 0; k < kWordsPerSector; ++k)
      if (sector != 0 || k * 4 != kChecksumOffset) words ^= readU32(bytes + k * 4);
    checksum ^= rotateLeft(words, kSectors - 1 - sector);
  }
  return checksum;
}

bool checksumMatches(const uint8_t* page) { return computePageChecksum(page) == readU32(page + kChecksumOffset); }

}  // namespace orodorev::backup
