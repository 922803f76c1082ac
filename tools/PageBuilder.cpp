/*
 * Assembles one page in memory and serialises it. Owner, links and an optional
 * compression-information block are set first. Records are then appended one after another while
 * their slot offsets are collected, and finish lays out header, record area and slot array in 8192
 * bytes. freeBytes counts the record bytes plus two bytes of slot per record, so addRecord refuses
 * what finish could not place.
 */
#include "tools/PageBuilder.h"

#include <stdexcept>

namespace orodorev::sample {
namespace {

constexpr uint8_t kHeaderVersion = 1;
constexpr uint8_t kCompressedPageFlag = 0x80;
constexpr size_t kSlotBytes = 2;
// Each page's last change, a log sequence number (virtual log file : block : record)
// that differs from page to page as a freshly built database's do.
constexpr uint32_t kLogFile = 32;
constexpr uint32_t kFirstLogBlock = 16;
constexpr uint32_t kLogBlocksPerPage = 8;
constexpr uint16_t kLogRecord = 1;

void putAddress(Bytes& page, size_t at, PageAddress address) {
  putU32(page, at, static_cast<uint32_t>(address.page));
  putU16(page, at + 4, static_cast<uint16_t>(address.file));
}

}  // namespace

PageBuilder::PageBuilder(uint8_t pageType, int32_t pageNumber) : pageType_(pageType), pageNumber_(pageNumber) {}

PageBuilder& PageBuilder::owner(int32_t headerObjectId, uint16_t headerIndexId) {
  objectId_ = headerObjectId;
  indexId_ = headerIndexId;
  return *this;
}

PageBuilder& PageBuilder::links(PageAddress previous, PageAddress next) {
  previous_ = previous;
  next_ = next;
  return *this;
}

PageBuilder& PageBuilder::compressionInfo(const Bytes& info) {
  // The block is kept as the start of records_ with no slot, so it can only go in while the record
  // area is still empty; later slot offsets count past it.
  if (!records_.empty()) throw std::logic_error("compression information after records");
  if (info.size() > freeBytes()) throw std::length_error("page full");
  records_ = info;
  typeFlags_ = kCompressedPageFlag;
  return *this;
}

uint16_t PageBuilder::addRecord(const Bytes& record) {
  if (record.size() + kSlotBytes > freeBytes()) throw std::length_error("page full");
  // The header's fixed length comes from bytes 2–3 of the first record only. A first record
  // holding 0x10 0x00 there gives 16; later records leave it unchanged.
  if (slots_.empty() && record.size() >= 4) fixedLength_ = static_cast<uint16_t>(record[2] | (record[3] << 8));
  // Slot offsets are absolute within the page. After a 40-byte first record, the second record's
  // slot holds 96 + 40 = 136.
  slots_.push_back(static_cast<uint16_t>(kPageHeaderBytes + records_.size()));
  records_.insert(records_.end(), record.begin(), record.end());
  return static_cast<uint16_t>(slots_.size() - 1);
}

size_t PageBuilder::freeBytes() const {
  return kPageBytes - kPageHeaderBytes - records_.size() - kSlotBytes * slots_.size();
}

Bytes PageBuilder::finish() const {
  Bytes page(kPageBytes, 0);
  page[0] = kHeaderVersion;
  page[1] = pageType_;
  page[2] = typeFlags_;
  putU16(page, 6, indexId_);
  putAddress(page, 8, previous_);
  putU16(page, 14, fixedLength_);
  putAddress(page, 16, next_);
  putU16(page, 22, static_cast<uint16_t>(slots_.size()));
  putU32(page, 24, static_cast<uint32_t>(objectId_));
  putU16(page, 28, static_cast<uint16_t>(freeBytes()));
  putU16(page, 30, static_cast<uint16_t>(kPageHeaderBytes + records_.size()));
  putAddress(page, 32, {pageNumber_, kPrimaryFileId});
  putU32(page, 40, kLogFile);
  // Each page gets its own log block, eight apart: page 10 gets 16 + 8 × 10 = 96.
  putU32(page, 44, kFirstLogBlock + kLogBlocksPerPage * static_cast<uint32_t>(pageNumber_));
  putU16(page, 48, kLogRecord);
  std::copy(records_.begin(), records_.end(), page.begin() + kPageHeaderBytes);
  // Slot j is written at 8190 − 2j, so slot 0 takes the page's last two bytes.
  for (size_t j = 0; j < slots_.size(); ++j) putU16(page, kPageBytes - 2 - 2 * j, slots_[j]);
  return page;
}

}  // namespace orodorev::sample
