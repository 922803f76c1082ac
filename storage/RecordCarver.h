#pragma once
// Finds the records a page still holds in bytes that no slot lists: records whose slot
// entry ghost cleanup removed, records of pages emptied or dropped from their table's
// chain. A candidate must fit one of the table's record shapes exactly (status bits of
// a data or ghost data record, fixed-part length, column count, clear null bits of NOT
// NULL columns, variable-column end offsets that rise inside the free space, values no
// longer than their columns allow, sane large-value pointers) and lie wholly in bytes
// no slot covers. Where candidates overlap, the set that covers the most bytes wins.
//
// Every slot entry of the page covers its record, ghost or not: ghosts are listed
// through their slots. Forwarding stubs in free space are not reported; the row they
// pointed at is carved where its forwarded record lies. Work per page is bounded by
// its size times the number of shapes tried (kMaxRecordShapes at most).

#include <cstdint>
#include <vector>

#include "storage/Page.h"
#include "storage/RecordShape.h"

namespace orodorev {

struct CarvedRecord {
  int32_t offset = 0;      // where the record starts in the page
  int32_t length = 0;      // bytes it takes, all inside the page
  int32_t shapeIndex = 0;  // the shape it fits, an index into the shapes given
  bool ghost = false;      // its status says ghost data record
  bool forwarded = false;  // its status says forwarded record
};

// The records of the page in bytes no slot entry covers, in page order. The page
// may be of any kind and have any slot count, 0 included; the caller chooses the
// pages (every page the page map gives the table, in or out of its chain).
std::vector<CarvedRecord> carvePage(const CPage& page, const std::vector<RecordShape>& shapes);

// For each entry of the page's own slot array: whether the record it points at fits
// none of the shapes in the room it has (up to the next record, or to the free space).
// Empty slots, compressed records, forwarding stubs and deleted (ghost) records are not
// judged: false. All false
// without shapes, and when no record of the page fits any shape (the shapes are then
// more likely wrong than the records).
std::vector<bool> misshapenRecords(const CPage& page, const std::vector<RecordShape>& shapes);

}  // namespace orodorev
