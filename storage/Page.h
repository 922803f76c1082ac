#pragma once
// Base of every page object: the decoded header and the page's own bytes.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "storage/PageHeader.h"
#include "storage/PageVerification.h"

namespace orodorev {

class DatabaseFile;

// Bytes of one page as read from disk, zero-filled past what the file held.
using PageBuffer = std::vector<uint8_t>;

class CPage {
 public:
  // Takes the buffer (padded with zeros to a whole page when shorter), checks its
  // protection and header, and decodes the header, which restores the torn bits in the
  // buffer.
  CPage(PageBuffer buffer, const DatabaseFile* file);

  virtual ~CPage() = default;
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  const CPage_Header& header() const { return header_; }
  const uint8_t* data() const { return buffer_.data(); }
  const DatabaseFile* file() const { return file_; }

  // What the page showed of its soundness so far: its protection, header and layout,
  // and what its reader added (its place, its records against their table).
  PageFaults faults() const { return faults_; }
  void addFaults(PageFaults faults) { faults_ |= faults; }

 protected:
  CPage_Header& mutableHeader() { return header_; }

 private:
  PageBuffer buffer_;
  CPage_Header header_;
  const DatabaseFile* file_;
  PageFaults faults_ = 0;
};

// The faults of pages read on behalf of the record being read (the page a forwarding stub
// points to, the pages of its large values), gathered on the reading thread so the row
// made of the record can carry them. Taken for every record read: kept inline.
inline thread_local PageFaults borrowedPageFaults = 0;
inline void noteBorrowedPageFaults(PageFaults faults) { borrowedPageFaults |= faults; }
// What was noted since the last call, which starts afresh.
inline PageFaults takeBorrowedPageFaults() { return std::exchange(borrowedPageFaults, 0); }

}  // namespace orodorev
