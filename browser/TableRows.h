#pragma once
// Decodes a table's data pages in order and hands their rows, one at a time, to a
// visitor. The listing, paging and the exports all read a table's rows through it.
// Pages are decoded ahead of the visitor on worker threads, each with its own working
// row and options; the visitor still sees the rows in page order on its own thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/TablePages.h"
#include "catalog/Catalog.h"
#include "rows/CarvedRows.h"
#include "app/DecodeOptions.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

// A row's place: index into the page list, index among the rows decoded from that page.
struct RowPosition {
  int64_t page = 0;
  int64_t row = 0;
  bool operator==(const RowPosition&) const = default;
};

// Whether a decoded row is left out of a listing: a deleted record whose shown values
// all look empty is taken for debris. The first value looks empty when it is empty or
// "NULL", the others when empty, or also "NULL" where nullCountsEverywhere (the page
// chain's rule). A live record is never debris.
bool isDebrisRow(const Row& row, bool nullCountsEverywhere);

// How a table's pages are read: the table's record shapes, which its listed records are
// held against and, under both deleted-record options, every page is carved with; the
// pages the table no longer holds (under both options); and whether rows of failing
// pages are left out.
struct TableReading {
  std::vector<RecordShape> shapes;        // carved pages are held against these
  std::vector<RecordShape> listedShapes;  // listed records are held against these
  bool carve = false;
  std::map<PageId, RowOrigin> formerPages;
  bool skipDamaged = false;
};

// The catalog's working schema is the table's, and the pages are the ones found for it.
TableReading tableReading(const Catalog& catalog, const TablePageList& pages);

// What the pages of a walk showed while their rows were read.
struct PageReadStats {
  int64_t pages = 0;           // pages read
  int64_t unreadablePages = 0; // pages that could not be read at all
  int64_t failingPages = 0;    // pages that failed their checks
  int64_t rowsOnFailingPages = 0;  // rows marked damaged, or left out for it
  int64_t refusedRecords = 0;  // records that fit no form of the table
  int64_t unreadRecords = 0;   // records of failing pages that could not be read
  int64_t skippedRows = 0;     // rows of failing pages left out
  int64_t absentPages = 0;     // pages its allocation pages name that a backup does not hold
  PageReadStats& operator+=(const PageReadStats& other);
};

// The inputs of one page's decode (readTablePageRows); no recovery reads the page as listed.
PageReading pageReading(PageId page, bool rowsetReader, const TableReading* recovery);

// Work on a decoded page done where the page is decoded, on the decoding threads, several
// at once (it may read no state another thread writes): it may replace the page's rows
// and write their lines into the page's text (Row::lineBegin, lineEnd). The text comes
// empty, or with the capacity of a text the visitor is done with.
using PageFinish = std::function<void(std::vector<Row>& rows, std::string& text)>;

// A decoded page: its rows and, where its walk has a finish, their text.
struct DecodedPage {
  std::vector<Row> rows;
  std::string text;
  PageReadStats stats;
};

// The decode of one data page: its rows, with a working row of its own. It reads no
// state another decoder writes, so decoders of one table run side by side.
class PageRowDecoder {
 public:
  PageRowDecoder(const DatabaseFile& file, const std::vector<ColumnDescriptor>& columns, bool rowsetReader,
                 const DecodeOptions& options, const TableReading* recovery, PageFinish finish = {});
  // The page's rows and text; the text given is cleared and written over.
  void decode(PageId page, DecodedPage& decoded);

 private:
  const DatabaseFile& file_;
  std::vector<ColumnDescriptor> columns_;
  bool rowsetReader_;
  DecodeOptions options_;
  const TableReading* recovery_;
  PageFinish finish_;
};

class PageDecodePipeline;

// Pages a decoding thread may be ahead of the visitor.
constexpr int kDecodeWindowPerWorker = 8;

// Decoding threads of a walk: as many as the machine has processors, none below two pages.
int defaultDecodeWorkers();

class TableRowWalker {
 public:
  // What to do with a row: take it and go on, or stop before it. A visitor that takes
  // the row may move its texts out: the walk never hands the same row out again.
  using Visit = std::function<bool(Row& row, RowPosition at)>;
  using PageDone = std::function<void(int64_t pageIndex)>;

  // workers: decoding threads besides the visitor's (0 decodes on the visitor's thread).
  // The recovery, when given, must outlive the walker. The finish, when given, is done
  // on every decoded page before the visitor sees its rows.
  TableRowWalker(const DatabaseFile& file, const std::vector<ColumnDescriptor>& columns, bool rowsetReader,
                 int workers = defaultDecodeWorkers(), const TableReading* recovery = nullptr,
                 PageFinish finish = {});
  ~TableRowWalker();
  TableRowWalker(const TableRowWalker&) = delete;
  TableRowWalker& operator=(const TableRowWalker&) = delete;

  // Visits the rows from a position to the end of the page list or until the visitor or
  // the stop request stops it; returns whether it ran to the end. A walk that starts
  // where the last one stopped, on the same page list, goes on with the pages already
  // decoded ahead. The page list must stay unchanged while the walker holds it.
  bool walk(const std::vector<PageId>& pages, RowPosition start, const Visit& visit, const PageDone& pageDone = {});

  // Pages decoded since the walker was made, the read-ahead included.
  int64_t pagesDecoded() const;

  // The line the finish wrote for a row of the page being visited.
  std::string_view lineOf(const Row& row) const;

  // What the pages visited so far showed, each page counted once however often it was
  // visited.
  PageReadStats stats() const;

 private:
  void restart(const std::vector<PageId>& pages, RowPosition start);
  bool continues(const std::vector<PageId>& pages, RowPosition start) const;

  const DatabaseFile& file_;
  std::vector<ColumnDescriptor> columns_;
  bool rowsetReader_;
  const TableReading* recovery_;
  PageFinish finish_;
  int workers_;
  std::unique_ptr<PageDecodePipeline> pipeline_;
  const std::vector<PageId>* pages_ = nullptr;
  size_t pageCount_ = 0;
  DecodeOptions options_;
  RowPosition at_;
  DecodedPage page_;  // page at_.page once taken
  bool haveRows_ = false;
  std::map<int64_t, PageReadStats> pageStats_;  // by index into the page list
  int64_t decodedBefore_ = 0;
};

}  // namespace orodorev
