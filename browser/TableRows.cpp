#include "browser/TableRows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "app/ApplicationState.h"
#include "catalog/RecordShapes.h"

namespace orodorev {

bool isDebrisRow(const Row& row, bool nullCountsEverywhere) {
  if (row.origin == RowOrigin::Live) return false;
  auto looksEmpty = [](const std::string& text, bool nullCounts) { return text.empty() || (nullCounts && text == "NULL"); };
  size_t empty = 0;
  bool first = true;
  for (const RowValue& column : row) {
    if (column.ordinal == kDroppedColumnOrdinal) continue;
    empty += looksEmpty(column.valueText, first || nullCountsEverywhere);
    first = false;
  }
  return !first && empty == row.size();
}

TableReading tableReading(const Catalog& catalog, const TablePageList& pages) {
  TableReading reading;
  reading.shapes = recordShapes(catalog.schema, appState().isSql2000);
  reading.listedShapes = listedRecordShapes(catalog.schema, appState().isSql2000);
  reading.skipDamaged = appState().skipDamaged;
  if (!appState().showDeleted || !appState().showAdvancedDeleted) return reading;
  reading.carve = true;
  reading.formerPages = pages.formerPages;
  return reading;
}

PageReading pageReading(PageId page, bool rowsetReader, const TableReading* table) {
  PageReading reading;
  reading.rowsetReader = rowsetReader;
  if (!table) return reading;
  if (!table->listedShapes.empty()) reading.verifyShapes = &table->listedShapes;
  if (table->carve && !table->shapes.empty()) reading.carveShapes = &table->shapes;
  reading.skipDamaged = table->skipDamaged;
  auto former = table->formerPages.find(page);
  if (former != table->formerPages.end()) reading.pageOrigin = former->second;
  return reading;
}

PageReadStats& PageReadStats::operator+=(const PageReadStats& other) {
  pages += other.pages;
  unreadablePages += other.unreadablePages;
  failingPages += other.failingPages;
  rowsOnFailingPages += other.rowsOnFailingPages;
  refusedRecords += other.refusedRecords;
  unreadRecords += other.unreadRecords;
  skippedRows += other.skippedRows;
  return *this;
}

PageRowDecoder::PageRowDecoder(const DatabaseFile& file, const std::vector<ColumnDescriptor>& columns,
                               bool rowsetReader, const DecodeOptions& options, const TableReading* recovery,
                               PageFinish finish)
    : file_(file),
      columns_(columns),
      rowsetReader_(rowsetReader),
      options_(options),
      recovery_(recovery),
      finish_(std::move(finish)) {}

void PageRowDecoder::decode(PageId page, DecodedPage& decoded) {
  DecodeOptionsScope scope(options_);
  PageRows read = readTablePageRows(file_, page, columns_, pageReading(page, rowsetReader_, recovery_));
  decoded.rows = std::move(read.rows);
  PageReadStats& stats = decoded.stats;
  stats = {};
  stats.pages = 1;
  stats.unreadablePages = read.read ? 0 : 1;
  stats.failingPages = read.faults ? 1 : 0;
  stats.rowsOnFailingPages = read.skippedRows + std::count_if(decoded.rows.begin(), decoded.rows.end(),
                                                              [](const Row& row) { return row.pageFaults != 0; });
  stats.refusedRecords = read.refusedRecords;
  stats.unreadRecords = read.unreadRecords;
  stats.skippedRows = read.skippedRows;
  decoded.text.clear();
  if (finish_) finish_(decoded.rows, decoded.text);
}

int defaultDecodeWorkers() {
  unsigned processors = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(processors, 1u, 8u));
}

// Decodes the pages of a list from a first one: workers take the next page not yet
// taken, at most a window of pages ahead of the one the reader takes next, and leave
// its rows in that page's slot; the reader takes the slots in page order. Without
// workers the reader decodes each page itself.
class PageDecodePipeline {
 public:
  PageDecodePipeline(const DatabaseFile& file, const std::vector<ColumnDescriptor>& columns, bool rowsetReader,
                     const DecodeOptions& options, const TableReading* recovery, const PageFinish& finish,
                     const std::vector<PageId>& pages, int64_t first, int workers)
      : pages_(pages),
        next_(first),
        taken_(first),
        inline_(file, columns, rowsetReader, options, recovery, finish),
        slots_(static_cast<size_t>(std::max(workers, 1) * kDecodeWindowPerWorker)) {
    for (int k = 0; k < workers; ++k)
      threads_.emplace_back([this, &file, &columns, rowsetReader, options, recovery, finish] {
        PageRowDecoder decoder(file, columns, rowsetReader, options, recovery, finish);
        work(decoder);
      });
  }

  ~PageDecodePipeline() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    spaceFreed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // The next page; false when a stop request came first.
  bool take(DecodedPage& decoded) {
    int64_t page = taken_;
    if (threads_.empty()) {
      inline_.decode(pages_[static_cast<size_t>(page)], decoded);
      ++taken_;
      ++decoded_;
      return true;
    }
    Slot& slot = slotOf(page);
    std::unique_lock lock(mutex_);
    if (!slot.ready) {
      // Woken once a run of pages is ready rather than for every page: the decoders go
      // on without the reader taking a processor from them page by page.
      readerWaiting_ = true;
      while (!runReady()) {
        if (stopRequested() || abandoned_) {
          readerWaiting_ = false;
          return false;
        }
        pageReady_.wait_for(lock, std::chrono::milliseconds(20));
      }
      readerWaiting_ = false;
    }
    if (slot.failure) std::rethrow_exception(std::exchange(slot.failure, nullptr));
    // The page taken before goes back to the slot: the worker that fills it next frees
    // its rows on its own thread, where most of their memory came from.
    std::swap(decoded, slot.page);
    slot.ready = false;
    ++taken_;
    lock.unlock();
    spaceFreed_.notify_all();
    return true;
  }

  int64_t decoded() const { return decoded_; }

 private:
  struct Slot {
    DecodedPage page;
    std::exception_ptr failure;
    bool ready = false;
  };

  // A worker that leaves on a stop request leaves its page undecoded: the reader must
  // not wait for it.
  void abandon() {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    pageReady_.notify_all();
  }

  Slot& slotOf(int64_t page) { return slots_[static_cast<size_t>(page) % slots_.size()]; }

  // Whether the reader's next pages, half a window of them or up to the end, are decoded.
  bool runReady() {
    int64_t end = std::min(taken_ + static_cast<int64_t>(slots_.size() / 2), static_cast<int64_t>(pages_.size()));
    for (int64_t page = taken_; page < end; ++page)
      if (!slotOf(page).ready) return false;
    return true;
  }

  void work(PageRowDecoder& decoder) {
    const auto end = static_cast<int64_t>(pages_.size());
    // The text of the page a slot held before, which the visitor is done with: the next
    // page's text is written into its buffer.
    std::string spareText;
    for (;;) {
      int64_t page;
      {
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock, [&] {
          return cancelled_ || next_ >= end || next_ < taken_ + static_cast<int64_t>(slots_.size());
        });
        if (cancelled_ || next_ >= end) return;
        page = next_++;
      }
      if (stopRequested()) return abandon();
      Slot result;
      result.page.text = std::move(spareText);
      try {
        decoder.decode(pages_[static_cast<size_t>(page)], result.page);
      } catch (...) {
        result.failure = std::current_exception();
      }
      ++decoded_;
      std::vector<Row> consumed;
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slotOf(page);
        consumed = std::exchange(slot.page.rows, std::move(result.page.rows));
        spareText = std::exchange(slot.page.text, std::move(result.page.text));
        slot.page.stats = result.page.stats;
        slot.failure = result.failure;
        slot.ready = true;
        if (!readerWaiting_ || !runReady()) continue;
      }
      pageReady_.notify_one();
    }
  }

  const std::vector<PageId>& pages_;
  std::mutex mutex_;
  std::condition_variable pageReady_;
  std::condition_variable spaceFreed_;
  int64_t next_;   // the next page a worker takes
  int64_t taken_;  // the next page the reader takes
  bool cancelled_ = false;
  bool abandoned_ = false;
  bool readerWaiting_ = false;
  std::atomic<int64_t> decoded_{0};
  PageRowDecoder inline_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
};

TableRowWalker::TableRowWalker(const DatabaseFile& file, const std::vector<ColumnDescriptor>& columns,
                               bool rowsetReader, int workers, const TableReading* recovery, PageFinish finish)
    : file_(file),
      columns_(columns),
      rowsetReader_(rowsetReader),
      recovery_(recovery),
      finish_(std::move(finish)),
      workers_(std::max(workers, 0)) {}

TableRowWalker::~TableRowWalker() = default;

std::string_view TableRowWalker::lineOf(const Row& row) const {
  std::string_view text = page_.text;
  if (row.lineBegin > row.lineEnd || row.lineEnd > text.size()) return {};
  return text.substr(row.lineBegin, row.lineEnd - row.lineBegin);
}

PageReadStats TableRowWalker::stats() const {
  PageReadStats total;
  for (const auto& [page, stats] : pageStats_) total += stats;
  return total;
}

int64_t TableRowWalker::pagesDecoded() const { return decodedBefore_ + (pipeline_ ? pipeline_->decoded() : 0); }

bool TableRowWalker::continues(const std::vector<PageId>& pages, RowPosition start) const {
  return pipeline_ && pages_ == &pages && pageCount_ == pages.size() && at_ == start &&
         options_ == currentDecodeOptions();
}

void TableRowWalker::restart(const std::vector<PageId>& pages, RowPosition start) {
  if (pipeline_) decodedBefore_ += pipeline_->decoded();
  pipeline_.reset();
  pages_ = &pages;
  pageCount_ = pages.size();
  options_ = currentDecodeOptions();
  at_ = start;
  page_ = {};
  haveRows_ = false;
  int64_t remaining = static_cast<int64_t>(pages.size()) - start.page;
  if (remaining <= 0) return;
  int workers = remaining < 2 ? 0 : workers_;
  pipeline_ = std::make_unique<PageDecodePipeline>(file_, columns_, rowsetReader_, options_, recovery_, finish_, pages,
                                                   start.page, workers);
}

bool TableRowWalker::walk(const std::vector<PageId>& pages, RowPosition start, const Visit& visit,
                          const PageDone& pageDone) {
  if (!continues(pages, start)) restart(pages, start);
  auto stop = [&] {
    // The workers may have left on the stop request; the next walk starts afresh.
    if (pipeline_) decodedBefore_ += pipeline_->decoded();
    pipeline_.reset();
    return false;
  };
  while (at_.page < static_cast<int64_t>(pages.size())) {
    if (stopRequested()) return stop();
    if (!haveRows_) {
      if (!pipeline_->take(page_)) return stop();
      haveRows_ = true;
    }
    pageStats_[at_.page] = page_.stats;
    for (; at_.row < static_cast<int64_t>(page_.rows.size()); ++at_.row) {
      if (stopRequested()) return stop();
      if (!visit(page_.rows[static_cast<size_t>(at_.row)], at_)) return false;
    }
    if (pageDone) pageDone(at_.page);
    ++at_.page;
    at_.row = 0;
    haveRows_ = false;
  }
  return true;
}

}  // namespace orodorev
