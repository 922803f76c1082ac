#pragma once
// The checksum a page carries when its database verifies pages by checksum (header
// flag 0x200): the u32 at header offset 60 equals, over the 16 sectors of 512 bytes,
// the XOR of each sector's XOR of little-endian u32 words rotated left by 15 minus the
// sector's index, the checksum's own word counted as zero.
//
// A compressed chunk that decodes wrongly still fills its pages; their checksums are
// what tells such a page from the page that was backed up.

#include <cstdint>

namespace orodorev::backup {

constexpr uint16_t kPageChecksumFlag = 0x200;

// Whether the page (kPageSize bytes) carries a checksum at all.
bool carriesChecksum(const uint8_t* page);
uint32_t computePageChecksum(const uint8_t* page);
// Whether the checksum it carries matches its bytes.
bool checksumMatches(const uint8_t* page);

}  // namespace orodorev::backup
