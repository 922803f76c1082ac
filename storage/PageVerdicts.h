#pragma once
// The pages a pass over the files found failing their own checks. Pages of zeros come
// in long runs in the free parts of a file and are kept as runs; the other failing
// pages one by one. Whether a failing page matters depends on whether the database
// uses it, which the allocation pages tell later.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "storage/PageId.h"
#include "storage/PageVerification.h"

namespace orodorev {

struct PageRun {
  PageId first;
  int32_t count = 0;
};

class PageVerdicts {
 public:
  // Pages of one file come in file order; a fault of exactly kZeroedPage is a page of zeros.
  void record(PageId page, PageFaults faults);
  // Pages of zeros (or pages a source of copies does not hold) from first on.
  void recordZeroRun(PageId first, int32_t count);
  void clear();

  // The faults of a page, kZeroedPage for a page of zeros; nothing for a page that
  // passed or was not looked at.
  std::optional<PageFaults> faultsOf(PageId page) const;

  // Failing pages other than pages of zeros, in page order.
  const std::vector<std::pair<PageId, PageFaults>>& failed() const { return failed_; }
  const std::vector<PageRun>& zeroed() const { return zeroed_; }
  // Whether the pass ran at all (a snapshot's mapping reads no page).
  bool verified() const { return verified_; }
  void setVerified() { verified_ = true; }

 private:
  std::vector<std::pair<PageId, PageFaults>> failed_;
  std::vector<PageRun> zeroed_;
  bool verified_ = false;
};

}  // namespace orodorev
