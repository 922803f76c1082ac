#pragma once
// What a page shows of its own soundness before anything is read from it: whether the
// checksum or torn bits the server wrote with it still hold, whether its header could
// be the header of the page at that place, and whether its slot array points at records
// that lie inside the page without overlapping one another.
//
// Protection, chosen by the header's u16 flags at 4, kept in the header's u32 at 60:
//   0x200 checksum: over the page with the u32 at 60 taken as zero, the XOR for sector
//         i = 0..15 of (the XOR of the sector's 128 u32 words) rotated left by 15 - i.
//   0x100 torn bits: the two low bits of the last byte of sectors 1..15 all hold the
//         pattern in bits 0-1 of the u32 at 60 (the bits they replaced are in bits 2k,
//         2k+1 for sector k). A sector written at another time than the rest breaks it.

#include <cstdint>
#include <string>

#include "storage/PageHeader.h"
#include "storage/PageId.h"

namespace orodorev {

// One bit per kind of fault; a page may show several.
using PageFaults = uint32_t;
constexpr PageFaults kChecksumFault = 1u << 0;
constexpr PageFaults kTornPageFault = 1u << 1;
constexpr PageFaults kPageIdFault = 1u << 2;         // the header names another page than the one read
constexpr PageFaults kPageTypeFault = 1u << 3;       // a page type the server does not write
constexpr PageFaults kHeaderFault = 1u << 4;         // slot count, free space pointer or counts impossible
constexpr PageFaults kSlotArrayFault = 1u << 5;      // a slot outside the record area, or two slots on one record
constexpr PageFaults kRecordOverlapFault = 1u << 6;  // a record runs into the next one or into free space
constexpr PageFaults kRecordFault = 1u << 7;         // a record whose own structure does not hold
constexpr PageFaults kRecordShapeFault = 1u << 8;    // a record that fits no form of its table
constexpr PageFaults kValueFault = 1u << 9;          // a value impossible for its type
constexpr PageFaults kOwnerFault = 1u << 10;         // the page belongs to another object than the one read
constexpr PageFaults kLargeValueFault = 1u << 11;    // a row's large value whose pages could not all be read

// What a pass over a file reports for a page whose every byte is zero (a page never
// written, or wiped), alone: its header's faults would say nothing more.
constexpr PageFaults kZeroedPage = 1u << 31;

// The faults a page read alone can show (all but shape, value and owner).
constexpr PageFaults kPageOwnFaults = kChecksumFault | kTornPageFault | kPageIdFault | kPageTypeFault |
                                      kHeaderFault | kSlotArrayFault | kRecordOverlapFault | kRecordFault;

enum class PageProtection : uint8_t { None, Checksum, TornBits };

PageProtection pageProtection(const uint8_t* page);
uint32_t pageChecksum(const uint8_t* page);

// Checksum or torn bits, on the page's bytes as read from disk (torn bits not restored).
PageFaults protectionFaults(const uint8_t* page);

// Page type, counts and free space pointer of a header, and, where the place the page
// was read from is given, its own page id.
PageFaults headerFaults(const uint8_t* header);
PageFaults placeFaults(const uint8_t* header, PageId place);

// Slot array and record bounds of a page whose torn bits are restored. Records are
// measured on data pages only; other pages' slots are checked for place alone.
PageFaults layoutFaults(const uint8_t* page);

// Everything a page read alone can show: protection and header on the bytes as read,
// the layout on a copy with the torn bits restored.
PageFaults verifyPage(const uint8_t* page, PageId place);

// What a pass over every page of a file reports for one: kZeroedPage for a page of
// zeros; else its protection, header and place, and the layout of a page without a
// checksum (of every page with allLayouts). A page whose checksum holds is as the server
// wrote it. The page's torn bits are restored where it lies.
PageFaults passFaults(uint8_t* page, PageId place, bool allLayouts);
// As passFaults for a page that must stay as it is: a page whose layout is checked is
// first copied to scratch (kPageSize bytes), the others are read where they lie.
PageFaults passFaults(const uint8_t* page, PageId place, bool allLayouts, uint8_t* scratch);

// "checksum mismatch, torn page", in the order of the bits.
std::string pageFaultText(PageFaults faults);

}  // namespace orodorev
