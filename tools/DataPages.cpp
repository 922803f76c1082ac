/*
 * Packs records into data pages in arrival order. A page is written only when the next one opens
 * or finish runs, so its next link is known by then.
 */
#include "tools/DataPages.h"

#include <algorithm>
#include <stdexcept>

namespace orodorev::sample {
namespace {

constexpr size_t kSlotBytes = 2;

// Page 0 stands for no page and gives an empty address.
PageAddress address(int32_t page) { return page == 0 ? PageAddress{} : PageAddress{page, kPrimaryFileId}; }

}  // namespace

DataPages::DataPages(UnitPages& pages, SparsePageFile& file, int32_t headerObjectId, uint16_t headerIndexId, bool chained)
    : pages_(pages), file_(file), objectId_(headerObjectId), indexId_(headerIndexId), chained_(chained) {}

bool DataPages::tryAdd(const Bytes& record) {
  // Each record also takes a 2-byte slot, and nothing fits while no page is open.
  if (!open_ || record.size() + kSlotBytes > open_->freeBytes()) return false;
  open_->addRecord(record);
  ++rows_;
  longest_ = std::max(longest_, static_cast<int32_t>(record.size()));
  shortest_ = rows_ == 1 ? static_cast<int16_t>(record.size()) : std::min(shortest_, static_cast<int16_t>(record.size()));
  return true;
}

void DataPages::add(const Bytes& record) {
  if (tryAdd(record)) return;
  newPage();
  // A record that does not fit even an empty page throws.
  if (!tryAdd(record)) throw std::length_error("record longer than a page holds");
}

void DataPages::newPage(const Bytes* compressionInfo) {
  // The new number is taken before the open page is written, so that page can link forward to it;
  // finish passes 0 for no next page.
  int32_t number = pages_.next();
  if (open_) writeOpen(number);
  if (pageCount_++ == 0) firstPage_ = number;
  open_.emplace(kDataPage, number);
  open_->owner(objectId_, indexId_);
  if (compressionInfo) open_->compressionInfo(*compressionInfo);
  previous_ = openNumber_;
  openNumber_ = number;
}

void DataPages::writeOpen(int32_t next) {
  if (chained_) open_->links(address(previous_), address(next));
  file_.write(openNumber_, open_->finish());
}

void DataPages::finish() {
  if (open_) writeOpen(0);
  open_.reset();
}

}  // namespace orodorev::sample
