#pragma once
// Fills the data pages of one allocation unit with records, in the order they come.
// A heap's pages stand alone; the leaf pages of a clustered index are chained by their
// previous and next links. Each page is written once the next one is known.

#include <cstdint>
#include <optional>

#include "tools/ExtentAllocator.h"
#include "tools/PageBuilder.h"
#include "tools/SparsePageFile.h"

namespace orodorev::sample {

class DataPages {
 public:
  DataPages(UnitPages& pages, SparsePageFile& file, int32_t headerObjectId, uint16_t headerIndexId, bool chained);

  // On the open page; false when there is none or the record does not fit.
  bool tryAdd(const Bytes& record);
  // On the open page, or on a new one.
  void add(const Bytes& record);
  // Ends the open page; a page-compressed one starts with its compression information.
  void newPage(const Bytes* compressionInfo = nullptr);
  void finish();

  int64_t rows() const { return rows_; }
  int64_t pages() const { return pageCount_; }
  int32_t firstPage() const { return firstPage_; }
  int32_t longestRecord() const { return longest_; }
  int16_t shortestRecord() const { return shortest_; }

 private:
  void writeOpen(int32_t next);

  UnitPages& pages_;
  SparsePageFile& file_;
  int32_t objectId_;
  uint16_t indexId_;
  bool chained_;
  std::optional<PageBuilder> open_;
  int32_t openNumber_ = 0;
  int32_t previous_ = 0;
  int32_t firstPage_ = 0;
  int64_t rows_ = 0;
  int64_t pageCount_ = 0;
  int32_t longest_ = 0;
  int16_t shortest_ = 0;
};

}  // namespace orodorev::sample
