/*
 * Checks a page's own soundness in layers: protection (checksum or torn bits) on the bytes as
 * read, header fields against fixed bounds, the header's page id against where the page was read,
 * then the slot array and, on data pages, each record's self-described length. verifyPage runs
 * every layer, restoring torn bits on a copy before the layout walk. passFaults is the whole-file
 * form: it reports an all-zero page alone and skips the layout of a checksummed page unless asked.
 * pageFaultText turns the fault bits into words.
 */
#include "storage/PageVerification.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "storage/ByteOrder.h"

namespace orodorev {
namespace {

// sectorWords loads words with memcpy and XORs them as they lie, so its result is in little-endian
// order only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "page words are read in host order");

constexpr int kSectors = kPageSize / kSectorSize;
constexpr int kFlagBitsOffset = 4;
constexpr int kProtectionOffset = 60;
constexpr uint16_t kChecksumValid = 0x200;
// The first slot's u16 sits here at the page's end; slot j lies 2*j bytes below it, so the array
// grows downward.
constexpr int kSlotArrayEnd = 8190;
// Each slot takes two bytes, so no more slots than half the space past the header can fit.
constexpr int kMaxSlotCount = (kPageSize - kPageHeaderSize) / 2;
constexpr int kMaxFreeCount = kPageSize - kPageHeaderSize;
constexpr uint8_t kHeaderVersion = 1;
constexpr int kMaxRecordColumns = 1024;
constexpr int32_t kForwardingStubLength = 9;

// Page types the server writes: data, index, text mix, text tree, sort, GAM, SGAM, IAM,
// PFS, boot, server configuration, file header, differential and minimally logged maps,
// and the types of pages being deallocated, rebuilt or bulk-loaded.
bool knownPageType(uint8_t type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 11:
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
      return true;
    default:
      return false;
  }
}

// The XOR of a sector's 32-bit words, taken 64 bytes at a time into four independent
// 128-bit sums: the pass over a whole file checksums every page it reads.
using WordPairs = uint64_t __attribute__((vector_size(16)));

WordPairs wordPairsAt(const uint8_t* bytes) {
  WordPairs words;
  std::memcpy(&words, bytes, sizeof words);
  return words;
}

uint32_t sectorWords(const uint8_t* sector) {
  WordPairs a{}, b{}, c{}, d{};
  // XOR is associative and commutative, so four 128-bit lanes folded together, then their two
  // 64-bit halves, then the two 32-bit halves, equal the XOR of the sector's u32 words taken one
  // by one.
  for (int at = 0; at < kSectorSize; at += 64) {
    a ^= wordPairsAt(sector + at);
    b ^= wordPairsAt(sector + at + 16);
    c ^= wordPairsAt(sector + at + 32);
    d ^= wordPairsAt(sector + at + 48);
  }
  WordPairs all = a ^ b ^ c ^ d;
  uint64_t folded = all[0] ^ all[1];
  return static_cast<uint32_t>(folded) ^ static_cast<uint32_t>(folded >> 32);
}

bool tornBitsHold(const uint8_t* page) {
  // The pattern is bits 0-1 of the little-endian u32 at 60, which is its first byte. Sector 0 has
  // no torn bits, so the loop starts at sector 1 and checks each sector's last byte.
  uint8_t pattern = page[kProtectionOffset] & 3;
  for (int sector = 1; sector < kSectors; ++sector)
    if ((page[kSectorSize * (sector + 1) - 1] & 3) != pattern) return false;
  return true;
}

// Record types a data page holds: primary, forwarded, forwarding stub, ghost data, ghost version.
bool dataPageRecordType(int type) { return type == 0 || type == 1 || type == 2 || type == 6 || type == 7; }

// The length of the record at `offset` as its own counts and offsets give it, within
// `room` bytes; 0 when its structure does not hold, -1 when it cannot be measured here
// (a compressed record).
int32_t plainRecordLength(const uint8_t* page, int32_t offset, int32_t room) {
  const uint8_t* record = page + offset;
  uint8_t status = record[0];
  // Bit 0 of the status marks a compressed record and bits 1-3 give the record type. A forwarding
  // stub is always nine bytes.
  if (status & 0x01) return -1;
  int type = (status >> 1) & 0x07;
  if (!dataPageRecordType(type)) return 0;
  if (type == 2) return room >= kForwardingStubLength ? kForwardingStubLength : 0;
  if (room < 4) return 0;
  // The u16 at 2 is the end of the fixed data, where the u16 column count sits, so it must leave
  // room for that count.
  int32_t cursor = readU16(record + 2);
  if (cursor < 4 || cursor + 2 > room) return 0;
  int32_t columns = readU16(record + cursor);
  if (columns < 1 || columns > kMaxRecordColumns) return 0;
  cursor += 2;
  // Bit 4 adds a null bitmap of one bit per column, rounded up: 10 columns take 2 bytes.
  if (status & 0x10) cursor += (columns + 7) / 8;
  // Without bit 5 there are no variable columns, and the record ends after the bitmap.
  if (!(status & 0x20)) return cursor <= room ? cursor : 0;
  if (cursor + 2 > room) return 0;
  int32_t variables = readU16(record + cursor);
  cursor += 2;
  if (variables > columns || cursor + 2 * variables > room) return 0;
  int32_t end = cursor + 2 * variables;
  // Each end offset, with bit 15 masked off, counts from the record's start, may not go backward
  // and must stay within room; the last one is the length. E.g. an offset array ending at 20 with
  // ends 25 and 30 gives 30.
  for (int32_t k = 0; k < variables; ++k) {
    int32_t next = readU16(record + cursor + 2 * k) & 0x7FFF;
    if (next < end || next > room) return 0;
    end = next;
  }
  return end;
}

}  // namespace

PageProtection pageProtection(const uint8_t* page) {
  uint16_t flags = readU16(page + kFlagBitsOffset);
  // A page with both flag bits counts as checksummed, because the checksum bit is tested first.
  if (flags & kChecksumValid) return PageProtection::Checksum;
  if (flags & kTornBitsValid) return PageProtection::TornBits;
  return PageProtection::None;
}

uint32_t pageChecksum(const uint8_t* page) {
  uint32_t checksum = 0;
  for (int sector = 0; sector < kSectors; ++sector) {
    uint32_t words = sectorWords(page + sector * kSectorSize);
    // The stored checksum is not part of what it sums.
    if (sector == 0) words ^= readU32(page + kProtectionOffset);
    // Sector i is rotated left by kSectors - 1 - i, so the first sector turns most and the last
    // not at all.
    checksum ^= std::rotl(words, kSectors - 1 - sector);
  }
  return checksum;
}

PageFaults protectionFaults(const uint8_t* page) {
  switch (pageProtection(page)) {
    case PageProtection::Checksum:
      return pageChecksum(page) == readU32(page + kProtectionOffset) ? 0 : kChecksumFault;
    case PageProtection::TornBits:
      return tornBitsHold(page) ? 0 : kTornPageFault;
    case PageProtection::None:
      return 0;
  }
  return 0;
}

PageFaults headerFaults(const uint8_t* header) {
  PageFaults faults = 0;
  if (!knownPageType(header[1])) faults |= kPageTypeFault;
  // Header fields are read as signed 16-bit values: slot count at 22, free count at 28, free data
  // pointer at 30, ghost count at 58.
  int slots = readI16(header + 22);
  int freeCount = readI16(header + 28);
  int freeData = readI16(header + 30);
  int ghosts = readI16(header + 58);
  // The free data pointer must lie between the header's end and the start of the slot array, which
  // takes 2 bytes per slot from the page end.
  bool possible = header[0] == kHeaderVersion && slots >= 0 && slots <= kMaxSlotCount && ghosts >= 0 &&
                  ghosts <= slots && freeCount >= 0 && freeCount <= kMaxFreeCount &&
                  freeData >= kPageHeaderSize && freeData <= kPageSize - 2 * slots;
  if (!possible) faults |= kHeaderFault;
  return faults;
}

PageFaults placeFaults(const uint8_t* header, PageId place) {
  // Both the page number at 32 and the file id at 36 must match the place the page was read from.
  bool samePage = readU32(header + 32) == static_cast<uint32_t>(place.pageNumber) && readI16(header + 36) == place.fileId;
  return samePage ? 0 : kPageIdFault;
}

PageFaults layoutFaults(const uint8_t* page) {
  int slots = readI16(page + 22);
  int freeData = readI16(page + 30);
  // headerFaults reports an impossible slot count or free pointer. Here it only stops the walk,
  // which keeps every slot read inside the page.
  if (slots < 0 || slots > kMaxSlotCount || freeData < kPageHeaderSize || freeData > kPageSize - 2 * slots) return 0;
  std::array<uint16_t, kMaxSlotCount> offsets;
  int used = 0;
  PageFaults faults = 0;
  for (int j = 0; j < slots; ++j) {
    uint16_t offset = readU16(page + kSlotArrayEnd - 2 * j);
    // A zero offset is an empty slot.
    if (offset == 0) continue;
    if (offset < kPageHeaderSize || offset >= freeData) {
      faults |= kSlotArrayFault;
      continue;
    }
    offsets[static_cast<size_t>(used++)] = offset;
  }
  // Sorting puts duplicate offsets side by side and gives each record the next offset as its
  // bound.
  std::sort(offsets.begin(), offsets.begin() + used);
  if (std::adjacent_find(offsets.begin(), offsets.begin() + used) != offsets.begin() + used) faults |= kSlotArrayFault;
  // Records are measured only on pages of type 1, the data pages.
  if (page[1] != 1) return faults;
  for (int k = 0; k < used; ++k) {
    int32_t offset = offsets[static_cast<size_t>(k)];
    int32_t limit = k + 1 < used ? offsets[static_cast<size_t>(k + 1)] : freeData;
    // Only the last of several equal offsets is measured, against the next distinct offset.
    if (limit == offset) continue;  // a second slot on this record, counted above
    // Room runs to the free data pointer, so a length beyond the gap to the next record is an
    // overlap. A compressed record's -1 sets neither fault.
    int32_t length = plainRecordLength(page, offset, freeData - offset);
    if (length == 0) faults |= kRecordFault;
    if (length > limit - offset) faults |= kRecordOverlapFault;
  }
  return faults;
}

PageFaults verifyPage(const uint8_t* page, PageId place) {
  PageFaults faults = protectionFaults(page) | headerFaults(page) | placeFaults(page, place);
  // The copy keeps the caller's bytes with their torn bits in place.
  std::array<uint8_t, kPageSize> restored;
  std::memcpy(restored.data(), page, kPageSize);
  if (pageProtection(page) == PageProtection::TornBits) restoreTornBits(restored.data(), readU32(page + kProtectionOffset));
  return faults | layoutFaults(restored.data());
}

namespace {

bool allZero(const uint8_t* page) {
  // The version and type bytes come first; a nonzero one ends the test before the full scan.
  if (page[0] != 0 || page[1] != 0) return false;
  uint64_t any = 0;
  for (int at = 0; at < kPageSize; at += 8) {
    uint64_t word;
    std::memcpy(&word, page + at, sizeof word);
    any |= word;
  }
  return any == 0;
}

}  // namespace

PageFaults passFaults(uint8_t* page, PageId place, bool allLayouts) {
  if (allZero(page)) return kZeroedPage;
  PageFaults faults = protectionFaults(page) | headerFaults(page) | placeFaults(page, place);
  PageProtection protection = pageProtection(page);
  // Checksummed pages skip the layout walk unless allLayouts is set, whether or not the checksum
  // held; a mismatch already shows in faults.
  if (protection == PageProtection::Checksum && !allLayouts) return faults;
  // The torn bits are checked above on the bytes as read, then restored in place so the layout
  // sees the real last bytes of each sector.
  if (protection == PageProtection::TornBits) restoreTornBits(page, readU32(page + kProtectionOffset));
  return faults | layoutFaults(page);
}

PageFaults passFaults(const uint8_t* page, PageId place, bool allLayouts, uint8_t* scratch) {
  // Only a page whose layout will be walked needs a writable copy; the other checks read the
  // caller's bytes directly.
  if (pageProtection(page) != PageProtection::Checksum || allLayouts) {
    std::memcpy(scratch, page, kPageSize);
    return passFaults(scratch, place, allLayouts);
  }
  if (allZero(page)) return kZeroedPage;
  return protectionFaults(page) | headerFaults(page) | placeFaults(page, place);
}

std::string pageFaultText(PageFaults faults) {
  static constexpr std::pair<PageFaults, const char*> kTexts[] = {
      {kChecksumFault, "checksum mismatch"},
      {kTornPageFault, "torn page"},
      {kPageIdFault, "another page's id in its header"},
      {kPageTypeFault, "unknown page type"},
      {kHeaderFault, "impossible header"},
      {kSlotArrayFault, "slot array out of bounds"},
      {kRecordOverlapFault, "overlapping records"},
      {kRecordFault, "broken record"},
      {kRecordShapeFault, "record of no known shape"},
      {kValueFault, "value impossible for its type"},
      {kOwnerFault, "page of another object"},
      {kLargeValueFault, "large value cut short"},
  };
  std::string text;
  // Bits are joined with commas in table order. Bits not in the table, kZeroedPage among them, add
  // nothing, and 0 gives an empty string.
  for (const auto& [fault, words] : kTexts) {
    if (!(faults & fault)) continue;
    if (!text.empty()) text += ", ";
    text += words;
  }
  return text;
}

}  // namespace orodorev
