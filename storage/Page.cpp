#include "storage/Page.h"

namespace orodorev {
namespace {

PageBuffer wholePage(PageBuffer buffer) {
  if (buffer.size() < static_cast<size_t>(kPageSize)) buffer.resize(kPageSize, 0);
  return buffer;
}

}  // namespace

CPage::CPage(PageBuffer buffer, const DatabaseFile* file)
    : buffer_(wholePage(std::move(buffer))),
      file_(file),
      faults_(protectionFaults(buffer_.data()) | headerFaults(buffer_.data())) {
  // Decoded only now: decoding restores the torn bits the protection check reads.
  header_ = CPage_Header(buffer_.data());
}

}  // namespace orodorev
