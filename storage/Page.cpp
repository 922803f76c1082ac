#include "storage/Page.h"

#include <utility>

namespace orodorev {
namespace {

PageBuffer wholePage(PageBuffer buffer) {
  if (buffer.size() < static_cast<size_t>(kPageSize)) buffer.resize(kPageSize, 0);
  return buffer;
}

thread_local PageFaults borrowedPageFaults = 0;

}  // namespace

void noteBorrowedPageFaults(PageFaults faults) { borrowedPageFaults |= faults; }

PageFaults takeBorrowedPageFaults() { return std::exchange(borrowedPageFaults, 0); }

CPage::CPage(PageBuffer buffer, const DatabaseFile* file)
    : buffer_(wholePage(std::move(buffer))),
      file_(file),
      faults_(protectionFaults(buffer_.data()) | headerFaults(buffer_.data())) {
  // Decoded only now: decoding restores the torn bits the protection check reads.
  header_ = CPage_Header(buffer_.data());
}

}  // namespace orodorev
