#pragma once
// The whole database checked, page by page and structure by structure: every page the
// database uses is read and verified on its own (protection, header, place, slot array,
// records), the allocation pages are held against each other, and the page chains of
// every index level are walked. Each fault names its page and the object that owns it;
// a summary per object counts its pages, the failing ones and the rows on them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "catalog/Catalog.h"
#include "catalog/PageOwners.h"
#include "storage/AllocationState.h"
#include "storage/DatabaseFile.h"
#include "storage/PageVerdicts.h"

namespace orodorev {

struct CheckFault {
  PageId page;
  std::string owner;  // the object's name, else its id
  std::string problem;
};

struct ObjectCheck {
  std::string owner;
  int64_t pages = 0;
  int64_t failingPages = 0;
  int64_t rowsAtRisk = 0;  // records the slot arrays of its failing data pages list
};

struct DatabaseCheckReport {
  std::vector<CheckFault> faults;    // in page order
  std::vector<ObjectCheck> objects;  // by name
  bool stopped = false;
};

// Progress goes to the frame; a stop request ends the pass early (the report says so).
DatabaseCheckReport checkDatabase(const DatabaseFile& file, const Catalog& catalog, FramePort& frame);

// "page of zeros" for a page of zeros (of a database read from a backup: a page the backup
// does not hold, "not in the backup"), else the faults' words.
std::string pageProblemText(PageFaults faults, bool fromBackup = false);

// "3 pages failed their checks: 2 checksum mismatch, 1 page of zeros."
std::string failingPagesLine(const std::vector<FailingPage>& pages, bool fromBackup = false);

}  // namespace orodorev
