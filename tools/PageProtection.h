#pragma once
// How a page is protected on disk, so a page changed in memory can be written back as
// the server would have written it.
//
// Torn-page detection (header flag 0x100): the two low bits of the last byte of each
// 512-byte sector but the first are replaced by a pattern (01 or 10, the same in every
// sector, kept in bits 0-1 of the header's u32 at 60); the replaced bits are kept in
// that u32, two bits per sector k at bits 2k..2k+1.
// Page checksum (header flag 0x200): see storage/PageVerification.h.

#include <cstdint>

namespace orodorev::tools {

// Turns a page whose torn bits were restored (or that never had any) into its on-disk
// form: the torn bits are saved and the pattern written again, or the checksum
// recomputed, as the header's flags say.
void protectPage(uint8_t* page);

}  // namespace orodorev::tools
