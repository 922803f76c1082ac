/*
 * Parses text/image pages into per-slot TextRecords and loads such pages by id. TextMixPage builds
 * a record for each slot whose offset falls in the record area, and bounds each record by the
 * bytes left before the slot array. A record splits its 4-byte prefix from its payload and reads
 * the large-object header from that payload. loadTextPage checks the page number a page names for
 * itself and may fall back to a shifted position.
 */
#include "rows/LargeObjectPage.h"

#include <cstdint>

#include "storage/DatabaseFile.h"
#include "storage/PageHeader.h"

namespace orodorev {
namespace {

constexpr int kFirstRecordOffset = kPageHeaderSize;
constexpr int kSlotEntrySize = 2;
constexpr int kRecordPrefixSize = 4;
constexpr uint8_t kNullBitmapBit = 0x10;
constexpr uint8_t kVarColumnsBit = 0x20;
constexpr uint8_t kVersionTagBit = 0x40;

}  // namespace

TextRecord::TextRecord(ByteView page, int32_t offset, int32_t window) {
  maxLength = window;
  // Fewer than 4 bytes cannot hold the status bytes and the end offset, so such a record is marked
  // in error and keeps no payload.
  if (window < kRecordPrefixSize || !page.holds(offset, window)) {
    error = true;
    return;
  }
  ByteView record(page.data() + offset, window);
  uint8_t statusA = record.u8(0);
  // Bits 1 to 3 of status A give the record type: 0x08 yields 4.
  recordType = (statusA >> 1) & 7;
  hasNullBitmap = statusA & kNullBitmapBit;
  hasVarColumns = statusA & kVarColumnsBit;
  hasVersionTag = statusA & kVersionTagBit;
  statusBFlag = record.u8(1) == 1;
  endOffset = record.u16(2);
  cursor = endOffset;

  // A record ending past its window would take bytes of the slot array or beyond.
  int32_t size = endOffset - kRecordPrefixSize;
  if (size <= 0 || endOffset > window) return;
  // Example: an end offset of 50 gives a 46-byte payload, 36 bytes of which are data after the
  // 10-byte header.
  payload = record.copy(kRecordPrefixSize, size);
  if (size >= kLobHeaderSize) {
    ByteView bytes(payload->data(), size);
    // The low half of the blob id is read at payload byte 0 and the high half at byte 4.
    blobId = static_cast<uint64_t>(bytes.u32(0)) | (static_cast<uint64_t>(bytes.u32(4)) << 32);
    structureType = bytes.u16(8);
    dataLength = size - kLobHeaderSize;
  } else {
    dataLength = size;
  }
}

TextMixPage::TextMixPage(PageBuffer buffer, const DatabaseFile* file, std::optional<size_t> onlySlot)
    : RecordPage(std::move(buffer), file) {
  ByteView page(data(), kPageSize);
  // The slot array takes 2 bytes per slot at the page end, so with 3 slots records must end 6
  // bytes before the end of the page.
  const int32_t recordAreaEnd = kPageSize - kSlotEntrySize * static_cast<int32_t>(slots_.size());
  // Sized to every slot even with onlySlot, so record() keeps slot numbering; skipped slots stay
  // empty.
  records_.resize(slots_.size());
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    if (onlySlot && slot != *onlySlot) continue;
    uint16_t offset = slots_[slot];
    // An offset inside the header or inside the slot array gets no record, and record() returns
    // null for that slot.
    if (offset >= kFirstRecordOffset && offset < recordAreaEnd)
      records_[slot] = std::make_unique<TextRecord>(page, offset, recordAreaEnd - offset);
  }
}

const TextRecord* TextMixPage::record(size_t slot) const {
  if (slot >= records_.size()) return nullptr;
  return static_cast<const TextRecord*>(records_[slot].get());
}

bool isTextPage(const CPage_Header& header) {
  return header.pageType == kTextMixPageType || header.pageType == kTextTreePageType;
}

std::unique_ptr<TextMixPage> loadTextPage(const DatabaseFile& file, PageId id, std::optional<size_t> onlySlot) {
  auto buffer = file.readPage(id);
  if (!buffer) return nullptr;
  auto page = std::make_unique<TextMixPage>(std::move(*buffer), &file, onlySlot);
  int64_t named = page->header().thisPage.pageNumber;
  if (named == id.pageNumber) {
    // The page is where it says it is, so its page faults and its placement faults are both noted.
    noteBorrowedPageFaults(page->faults() | placeFaults(page->data(), id));
    return page;
  }

  // A file whose pages moved by k positions holds page r at r - k, and the page now
  // at r names itself r + k. A page at 2r - q that does not name r would be a guess.
  int64_t displaced = 2 * static_cast<int64_t>(id.pageNumber) - named;
  // Example: asking for 100 and finding a page that names 103 gives 97, where page 100 sits if
  // pages moved by 3; a result outside 1 to INT32_MAX is no page number.
  if (displaced <= 0 || displaced > INT32_MAX) return nullptr;
  auto moved = file.readPage({id.fileId, static_cast<int32_t>(displaced)});
  if (!moved) return nullptr;
  page = std::make_unique<TextMixPage>(std::move(*moved), &file, onlySlot);
  // The page read there is kept only if it names the requested number, and only its own page
  // faults are noted.
  if (page->header().thisPage.pageNumber != id.pageNumber) return nullptr;
  noteBorrowedPageFaults(page->faults());
  return page;
}

}  // namespace orodorev
