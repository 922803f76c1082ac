#pragma once
// Where a database's pages come from when they do not come from its data files: a
// backup, which holds copies of the pages the database used. The storage layer reads a
// page by its address and learns whether the source holds it; a page it does not hold
// is absent, never a page of zeros. Only opening decides which source a database has.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/PageId.h"

namespace orodorev {

class PageSource {
 public:
  // One data file of the database as the source knows it.
  struct File {
    int16_t fileId = 0;
    int64_t pageCount = 0;  // the file's size in pages
    int64_t pagesHeld = 0;  // how many of them the source holds
    std::string logicalName;
    std::string physicalName;
  };
  // What the source knows of the database beside its pages, for a database whose boot
  // page it does not hold.
  struct Facts {
    std::string databaseName;
    uint16_t databaseVersion = 0;
  };
  using Visit = std::function<bool(PageId page, const uint8_t* bytes)>;

  virtual ~PageSource() = default;

  // The data files, the primary file first.
  virtual std::vector<File> files() const = 0;
  virtual Facts facts() const = 0;
  // Copies the page (kPageSize bytes) to out; false when the source does not hold it.
  // Safe from several threads at once.
  virtual bool readPage(PageId page, uint8_t* out) const = 0;
  // Every page held, in (file, page) order, until visit returns false.
  virtual void forEachPage(const Visit& visit) const = 0;
};

}  // namespace orodorev
