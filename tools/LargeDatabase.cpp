/*
 * Writes the large database file in one pass of a single writer. The constructor plans the catalog
 * from the tables the mix chooses and checks that every catalog unit's pages lie below
 * kCatalogPages. write() fills each generated table's share of the allocator's free extents, then
 * writes the IAM pages, the catalog's system tables and units, and last the file header, boot,
 * allocation map and PFS pages. Page states that extent ownership does not imply are collected in
 * pageStates_ as pages are written. The SGAM and PFS pages are derived from that map together with
 * the allocator's owners and used-page counts, so they must be written after everything else.
 */
#include "tools/LargeDatabase.h"

#include <algorithm>
#include <stdexcept>

#include "tools/AllocationPages.h"
#include "tools/CompressedRows.h"
#include "tools/DataPages.h"
#include "tools/ExtentAllocator.h"
#include "tools/GeneratedTables.h"
#include "tools/LargeValuePages.h"
#include "tools/SparsePageFile.h"
#include "tools/PlainRecords.h"
#include "tools/SampleCatalog.h"

namespace orodorev::sample {
namespace {

constexpr uint16_t kSql2012Version = 706;
constexpr int32_t kLatin1GeneralCp1CiAs = 872468488;
// Catalog units are planned from this page on, and the constructor requires each unit's IAM page
// and first page to lie below kCatalogPages.
constexpr int32_t kFirstUnitPage = 10;
constexpr int32_t kCatalogPages = 64;
// This is the room a page leaves for records and their 2-byte slot entries; PageCompressedRows
// measures its queued rows against it.
constexpr size_t kRecordArea = kPageBytes - kPageHeaderBytes;
// Pages of an interval's own allocation pages: GAM, SGAM, DIFF map, minimal-log map.
constexpr int32_t kIntervalMapPages[] = {0, 1, 6, 7};
// These are PFS states: file structure pages are allocated and full, while IAM pages and units'
// first pages are allocated in mixed extents.
constexpr uint8_t kStructurePage = kPageAllocated | kPageFull;
constexpr uint8_t kMixedIamPage = kPageAllocated | kPageInMixedExtent | kPageIsIam;
constexpr uint8_t kMixedPage = kPageAllocated | kPageInMixedExtent;

// Page 0 becomes the null address, which marks the ends of an IAM chain; any other number is taken
// on the primary file.
PageAddress at(int32_t page) { return page == 0 ? PageAddress{} : PageAddress{page, kPrimaryFileId}; }

// Rows of a page-compressed table: the rows that fill a page row-compressed choose its
// prefixes and dictionary; the rows after them are added while the page has room.
class PageCompressedRows {
 public:
  PageCompressedRows(const TableDefinition& table, DataPages& data) : table_(table), data_(data) {}

  // A row first tries the page left open by the last flush, encoded with that page's compression.
  // Failing that, it joins the queue, and a row that would push the queue past kRecordArea flushes
  // the queue first.
  void add(const GeneratedRow& row) {
    rowCompressedCells(table_, row, cells_);
    if (pageOpen_ && addToPage(cells_)) return;
    pageOpen_ = false;
    compressedRecord(cells_, record_);
    // The queue is sized by each row's row-compressed record plus its 2-byte slot, before any page
    // compression is chosen.
    size_t size = record_.size() + 2;
    if (pendingBytes_ + size > kRecordArea) {
      // After a flush the last page stays open, so the row that overflowed the queue is tried
      // there first; if it does not fit, it starts the new queue.
      flush();
      if (addToPage(cells_)) return;
      pageOpen_ = false;
    }
    pending_.push_back(cells_);
    pendingBytes_ += size;
  }

  void flush() {
    if (pending_.empty()) return;
    // The queued rows choose the page's prefixes and dictionary; when PageCompression judges them
    // not worthwhile, the page is written with row-compressed records and no compression info.
    compression_.emplace(table_.columns.size(), pending_);
    if (compression_->worthwhile()) {
      Bytes info = compression_->compressionInfo();
      data_.newPage(&info);
    } else {
      compression_.reset();
      data_.newPage();
    }
    // The page stays open after the queue so that later rows fill it with the same compression, or
    // none, before a new queue starts.
    pageOpen_ = true;
    for (const CompressedCells& cells : pending_) {
      if (addToPage(cells)) continue;
      compression_.reset();  // a page too full for what its rows chose: the rest row-compressed
      data_.newPage();
      addToPage(cells);
    }
    pending_.clear();
    pendingBytes_ = 0;
  }

 private:
  // Encodes cells with the open page's compression if it has one and reports whether the record
  // fit; stored_ and record_ are reused buffers.
  bool addToPage(const CompressedCells& cells) {
    if (compression_) {
      compression_->apply(cells, stored_);
      compressedRecord(stored_, record_);
    } else {
      compressedRecord(cells, record_);
    }
    return data_.tryAdd(record_);
  }

  const TableDefinition& table_;
  DataPages& data_;
  std::vector<CompressedCells> pending_;
  size_t pendingBytes_ = 0;
  // This is set only while the open page carries compression info; empty means rows are stored as
  // plain row-compressed records.
  std::optional<PageCompression> compression_;
  // This is true from a flush until a row fails to fit the open page; add() tries the open page
  // only while it is set.
  bool pageOpen_ = false;
  CompressedCells cells_;
  CompressedCells stored_;
  Bytes record_;
};

class LargeDatabaseWriter {
 public:
  // pageCount_ is the file size in whole pages, with a partial page rounded down.
  explicit LargeDatabaseWriter(const LargeDatabaseOptions& options)
      : options_(options),
        pageCount_(options.sizeBytes / static_cast<int64_t>(kPageBytes)),
        content_(contentOf(options)),
        catalog_(content_, kFirstUnitPage),
        allocator_(pageCount_, options.spreadRun),
        file_(options.path, pageCount_) {
    for (const UnitPlan& unit : catalog_.units())
      if (unit.iamPage >= kCatalogPages || unit.page >= kCatalogPages)
        throw std::logic_error("the catalog needs more pages than it has");
  }

  // Each table's budget is its weight's share of the pages in the extents the allocator reports
  // free before any table is written. For example, 30000 usable pages with the default weights
  // give heap and clustered 9000 pages each and row and page 1500 each. The max(…, 1) guards the
  // case where rowsPerTable admits tables whose weights are all 0.
  LargeDatabaseSummary write() {
    LargeDatabaseSummary summary;
    summary.pageCount = pageCount_;
    int64_t usable = allocator_.freeExtents() * kPagesPerExtent;
    int totalWeight = 0;
    for (const GeneratedTable* table : tables_) totalWeight += weightOf(*table);
    for (const GeneratedTable* table : tables_) {
      int64_t budget = usable * weightOf(*table) / std::max(totalWeight, 1);
      summary.tables.push_back(writeTable(*table, budget));
    }
    // IAM pages are reported to the catalog before its system tables are written. The file
    // structures come last because pageState reads the pageStates_ entries that the earlier steps
    // record.
    writeIamPages();
    catalog_.writeSystemTables();
    writeSystemUnits();
    writeFileStructures();
    file_.close();
    summary.pagesWritten = file_.pagesWritten();
    return summary;
  }

 private:
  struct UserUnit {
    size_t index;  // in the catalog's units
    // This is the mark the allocator puts on this unit's extents: the unit's catalog index plus
    // one.
    uint8_t owner;
    int slot;      // its place among the IAM pages of later intervals
  };

  // This runs while content_ is being constructed and fills tables_ and weights_ as it goes. A
  // table is kept when the mix names it, and one with a weight of 0 or less is kept only when
  // rowsPerTable is set, since otherwise its budget gives it no pages.
  SampleContent contentOf(const LargeDatabaseOptions& options) {
    SampleContent content{"Large", kSql2012Version, kLatin1GeneralCp1CiAs, {}, {}};
    const std::map<std::string, int>& mix = options.mix.empty() ? defaultMix() : options.mix;
    // Every mix entry must name a generated table; the first one that does not throws before any
    // table is chosen.
    for (const auto& [name, weight] : mix)
      if (!findGeneratedTable(name)) throw std::invalid_argument("no table named " + name + " in the mix");
    for (const GeneratedTable& table : generatedTables()) {
      auto weight = mix.find(table.mixName);
      if (weight == mix.end() || (weight->second <= 0 && !options.rowsPerTable)) continue;
      content.tables.push_back(table.definition);
      tables_.push_back(&table);
      weights_[table.mixName] = weight->second;
    }
    // This also triggers when, without rowsPerTable, every table named in the mix has a weight of
    // 0 or less.
    if (content.tables.empty()) throw std::invalid_argument("the mix names no table");
    return content;
  }

  int weightOf(const GeneratedTable& table) const { return weights_.at(table.mixName); }

  // A unit belongs to a generated table when its owner object id is that of one of content_'s
  // tables.
  bool isGenerated(int32_t objectId) const {
    return std::any_of(content_.tables.begin(), content_.tables.end(),
                       [&](const TableDefinition& table) { return table.objectId == objectId; });
  }

  // A unit owns extents as number index + 1, and takes the IAM page slot of its place
  // among the generated tables' units.
  UserUnit userUnit(int32_t objectId, uint8_t unitType) {
    // slot counts the generated tables' units that come before this one in catalog order, so the
    // first such unit gets slot 0. The throw keeps the slot within the IAM pages an interval has
    // room for and keeps the owner mark below ExtentAllocator::kReserved, which pageState treats
    // as no unit. writeTable calls this once per unit, and the entry it adds to userUnits_ is what
    // writeIamPages and writeSystemUnits go by.
    int slot = 0;
    for (size_t k = 0; k < catalog_.units().size(); ++k) {
      const UnitPlan& unit = catalog_.units()[k];
      if (!isGenerated(unit.ownerObjectId)) continue;
      if (unit.ownerObjectId == objectId && unit.unitType == unitType) {
        if (slot >= ExtentAllocator::kIamSlotsPerInterval || k + 1 >= ExtentAllocator::kReserved)
          throw std::logic_error("more units than the allocation pages keep room for");
        UserUnit found{k, static_cast<uint8_t>(k + 1), slot};
        userUnits_.push_back(found);
        return found;
      }
      ++slot;
    }
    throw std::logic_error("no unit planned for a generated table");
  }

  // Rows are written in row-number order until rowsPerTable rows are done or, without it, until
  // the unit's pages reach the budget. The in-row and LOB units count together against the budget,
  // and it is checked before each row, so the last row can take the table a little past it.
  WrittenTable writeTable(const GeneratedTable& generated, int64_t budget) {
    const TableDefinition& table = generated.definition;
    UserUnit inRow = userUnit(table.objectId, kInRowData);
    const UnitPlan& inRowPlan = catalog_.units()[inRow.index];
    UnitPages inRowPages(allocator_, inRow.owner, inRowPlan.page);
    DataPages data(inRowPages, file_, inRowPlan.headerObjectId, inRowPlan.headerIndexId, !table.heap());

    std::optional<UserUnit> lob;
    std::optional<UnitPages> lobPages;
    std::optional<LargeValuePages> largeValues;
    if (generated.kind == TableKind::LargeValues) {
      lob = userUnit(table.objectId, kLargeValueData);
      const UnitPlan& plan = catalog_.units()[lob->index];
      lobPages.emplace(allocator_, lob->owner, plan.page);
      largeValues.emplace(*lobPages, file_, plan.headerObjectId, plan.headerIndexId);
    }

    PlainRecords plain(table);
    PageCompressedRows pageCompressed(table, data);
    GeneratedRow row(table.columns.size());
    CompressedCells cells;
    Bytes record;
    auto pagesUsed = [&] { return inRowPages.count() + (lobPages ? lobPages->count() : 0); };
    int64_t rows = options_.rowsPerTable.value_or(INT64_MAX);
    try {
      for (int64_t n = 0; n < rows; ++n) {
        if (!options_.rowsPerTable && pagesUsed() >= budget) break;
        generated.fill(n, row);
        switch (table.compression) {
          case Compression::None:
            // Only plain records get the large-value writer, which exists only for the LargeValues
            // table.
            plain.encode(row, largeValues ? &*largeValues : nullptr, record);
            data.add(record);
            break;
          case Compression::Row:
            rowCompressedCells(table, row, cells);
            compressedRecord(cells, record);
            data.add(record);
            break;
          case Compression::Page: pageCompressed.add(row); break;
        }
      }
      // Rows still queued for a page-compressed table are written only here; for other tables the
      // queue is empty and flush returns at once.
      pageCompressed.flush();
    } catch (const FileFull&) {
      if (options_.rowsPerTable) throw;
    }
    data.finish();
    // This writes the large-value unit's last open page.
    if (largeValues) largeValues->finish();

    // The IAM pages are counted in when they are written.
    catalog_.reportWritten(inRow.index, {at(data.firstPage()), data.pages(), data.pages(), data.rows(),
                                         data.longestRecord(), data.shortestRecord()});
    // The summary's data pages leave out the IAM pages, which writeIamPages adds only to the
    // catalog's count.
    WrittenTable written{"dbo." + table.name, data.rows(), data.pages(), 0, 0};
    // Both the in-row and the LOB unit widen the same WrittenTable, so lastInterval ends as the
    // later of the two.
    widenIntervals(inRow.owner, written);
    if (lob) {
      catalog_.reportWritten(lob->index, {{}, largeValues->pages(), largeValues->pages(), 0, 0, 0});
      written.largeValuePages = largeValues->pages();
      widenIntervals(lob->owner, written);
    }
    return written;
  }

  // Each unit gets an IAM page in the first interval (planned with the catalog, listing
  // the unit's first page as a single page) and in every later one it has extents in.
  void writeIamPages() {
    // For each unit, the extents it owns are gathered per interval into a bitmap sized to that
    // interval's extents, and the bitmap is left empty where the unit owns none. Interval 0 always
    // gets an IAM page; a later interval gets one only when its bitmap is non-empty, which keeps
    // the chain in interval order.
    int32_t intervals = allocator_.intervalCount();
    for (const UserUnit& unit : userUnits_) {
      const UnitPlan& plan = catalog_.units()[unit.index];
      std::vector<std::vector<bool>> maps(static_cast<size_t>(intervals));
      std::vector<int32_t> chain;
      for (int32_t interval = 0; interval < intervals; ++interval) {
        std::vector<bool>& bits = maps[static_cast<size_t>(interval)];
        int64_t first = int64_t{interval} * kExtentsPerMap;
        int64_t end = std::min<int64_t>(first + kExtentsPerMap, allocator_.extentCount());
        for (int64_t e = first; e < end; ++e) {
          if (allocator_.ownerOf(e) != unit.owner) continue;
          bits.resize(static_cast<size_t>(end - first), false);
          bits[static_cast<size_t>(e - first)] = true;
        }
        if (interval == 0 || !bits.empty())
          chain.push_back(interval == 0 ? plan.iamPage : ExtentAllocator::iamPageOf(interval, unit.slot));
      }
      // Each chain page's interval is taken from its page number. Each IAM page links to its
      // neighbours, with the null address at both ends, and only the first interval's page lists
      // the unit's first page as a single page.
      for (size_t k = 0; k < chain.size(); ++k) {
        int32_t interval = chain[k] / kPagesPerMap;
        std::vector<PageAddress> singles;
        if (interval == 0) singles.push_back(at(plan.page));
        file_.write(chain[k], iamPage(chain[k], plan.headerObjectId, plan.headerIndexId, singles, interval * kPagesPerMap,
                                      maps[static_cast<size_t>(interval)], at(k > 0 ? chain[k - 1] : 0),
                                      at(k + 1 < chain.size() ? chain[k + 1] : 0)));
        pageStates_[chain[k]] = kMixedIamPage;
      }
      // The unit's first page and its IAM pages are recorded as mixed-extent pages for the PFS.
      pageStates_[plan.page] = kMixedPage;
      // This is the count writeTable reported for the unit, so writeTable must already have run
      // for it; each IAM page in the chain adds one page to it.
      WrittenUnit written = *plan.written;
      written.usedPages += static_cast<int64_t>(chain.size());
      catalog_.reportWritten(unit.index, written);
    }
  }

  bool isUserUnit(size_t index) const {
    return std::any_of(userUnits_.begin(), userUnits_.end(), [&](const UserUnit& u) { return u.index == index; });
  }

  // Each catalog unit not owned by a generated table gets one IAM page listing its single page,
  // plus that page holding the records the catalog keeps for it.
  void writeSystemUnits() {
    for (size_t k = 0; k < catalog_.units().size(); ++k) {
      if (isUserUnit(k)) continue;
      const UnitPlan& unit = catalog_.units()[k];
      file_.write(unit.iamPage, iamPage(unit.iamPage, unit.headerObjectId, unit.headerIndexId, {at(unit.page)}));
      PageBuilder page(unit.pageType, unit.page);
      page.owner(unit.headerObjectId, unit.headerIndexId);
      for (const Bytes& record : catalog_.recordsOf(unit)) page.addRecord(record);
      file_.write(unit.page, page.finish());
      pageStates_[unit.iamPage] = kMixedIamPage;
      pageStates_[unit.page] = kMixedPage;
    }
  }

  // A page with a recorded state keeps that state. Any other page follows its extent: it is free
  // when the extent is free or reserved, or when the page lies past the pages the owner has used
  // of it. Otherwise it is allocated, and also full for a large-value unit. For example, an extent
  // whose owner used 3 pages reports offsets 0–2 as allocated and the rest as free.
  uint8_t pageState(int64_t page) const {
    auto single = pageStates_.find(static_cast<int32_t>(page));
    if (single != pageStates_.end()) return single->second;
    int64_t extent = page / kPagesPerExtent;
    uint8_t owner = allocator_.ownerOf(extent);
    if (owner == ExtentAllocator::kFree || owner == ExtentAllocator::kReserved) return kPageFree;
    if (page % kPagesPerExtent >= allocator_.usedPagesOf(extent)) return kPageFree;
    return catalog_.units()[owner - 1].unitType == kLargeValueData ? kPageAllocated | kPageFull : kPageAllocated;
  }

  // The PFS and map pages are entered in pageStates_ before writeAllocationMaps runs, because its
  // SGAM bits ask pageState whether a page is free. The PFS pages are written last, each covering
  // kPagesPerPfs pages from its start, with the last one cut off at pageCount_.
  void writeFileStructures() {
    auto structure = [&](int32_t page, Bytes bytes) {
      file_.write(page, bytes);
      pageStates_[page] = kStructurePage;
    };
    structure(kFileHeaderPageNumber,
              fileHeaderPage({content_.databaseName, catalog_.dataFile().physicalName, static_cast<int32_t>(pageCount_)}));
    structure(kBootPageNumber, bootPage({content_.databaseName, content_.version, content_.collationId}));
    for (int64_t first = 0; first < pageCount_; first += kPagesPerPfs)
      pageStates_[static_cast<int32_t>(first == 0 ? kPfsPageNumber : first)] = kStructurePage;
    // Later intervals keep their map pages at fixed offsets from the interval's first page; the
    // first interval's map pages are marked through the named page numbers below.
    for (int32_t interval = 0; interval < allocator_.intervalCount(); ++interval)
      for (int32_t offset : kIntervalMapPages)
        if (interval > 0) pageStates_[interval * kPagesPerMap + offset] = kStructurePage;
    for (int32_t page : {kGamPageNumber, kSgamPageNumber, kDiffMapPageNumber, kMinimalLogMapPageNumber})
      pageStates_[page] = kStructurePage;
    writeAllocationMaps();
    for (int64_t first = 0; first < pageCount_; first += kPagesPerPfs) {
      std::vector<uint8_t> states;
      for (int64_t page = first; page < std::min<int64_t>(first + kPagesPerPfs, pageCount_); ++page)
        states.push_back(pageState(page));
      auto number = static_cast<int32_t>(first == 0 ? kPfsPageNumber : first);
      file_.write(number, pfsPage(number, states));
    }
  }

  // GAM: 1 = extent free. SGAM: 1 = mixed extent with a free page.
  void writeAllocationMaps() {
    for (int32_t interval = 0; interval < allocator_.intervalCount(); ++interval) {
      int64_t first = int64_t{interval} * kExtentsPerMap;
      int64_t end = std::min<int64_t>(first + kExtentsPerMap, allocator_.extentCount());
      std::vector<bool> free;
      std::vector<bool> mixedWithRoom;
      for (int64_t e = first; e < end; ++e) {
        uint8_t owner = allocator_.ownerOf(e);
        free.push_back(owner == ExtentAllocator::kFree);
        // An extent gets an SGAM bit only when it is reserved for mixed use and pageState finds at
        // least one of its pages free.
        bool room = false;
        for (int64_t page = e * kPagesPerExtent; page < (e + 1) * kPagesPerExtent; ++page)
          room = room || pageState(page) == kPageFree;
        mixedWithRoom.push_back(owner == ExtentAllocator::kReserved && room);
      }
      // The first interval keeps its maps after the file header page and the PFS page.
      int32_t base = interval * kPagesPerMap;
      int32_t gam = interval == 0 ? kGamPageNumber : base;
      int32_t sgam = interval == 0 ? kSgamPageNumber : base + 1;
      file_.write(gam, allocationMapPage(kGamPage, gam, free, false));
      file_.write(sgam, allocationMapPage(kSgamPage, sgam, mixedWithRoom, false));
      // The DIFF and minimal-log maps are written with no bits set.
      file_.write(base + 6, allocationMapPage(kDiffMapPage, base + 6, {}, false));
      file_.write(base + 7, allocationMapPage(kMinimalLogMapPage, base + 7, {}, false));
    }
  }

  // The allocation intervals a unit has extents in; its first page lies in the first.
  void widenIntervals(uint8_t owner, WrittenTable& table) const {
    // This scans every extent of the file for the owner's mark. An extent's interval is its number
    // divided by kExtentsPerMap, and lastInterval only ever grows.
    for (int64_t e = 0; e < allocator_.extentCount(); ++e) {
      if (allocator_.ownerOf(e) != owner) continue;
      auto interval = static_cast<int32_t>(e / kExtentsPerMap);
      table.lastInterval = std::max(table.lastInterval, interval);
    }
  }

  const LargeDatabaseOptions& options_;
  int64_t pageCount_;
  // tables_ and weights_ must stay declared before content_, because contentOf fills them while
  // content_ is being initialised.
  std::vector<const GeneratedTable*> tables_;
  std::map<std::string, int> weights_;
  SampleContent content_;
  SampleCatalog catalog_;
  ExtentAllocator allocator_;
  SparsePageFile file_;
  std::vector<UserUnit> userUnits_;
  std::map<int32_t, uint8_t> pageStates_;  // pages outside the units' uniform extents
};

}  // namespace

// The default weights add up to 100, so each weight is the table's percentage of the usable pages.
const std::map<std::string, int>& defaultMix() {
  static const std::map<std::string, int> mix = {{"heap", 30}, {"clustered", 30}, {"wide", 15},
                                                 {"lob", 15},  {"row", 5},        {"page", 5}};
  return mix;
}

LargeDatabaseSummary writeLargeDatabase(const LargeDatabaseOptions& options) {
  if (options.sizeBytes < int64_t{2} << 20) throw std::invalid_argument("the file must be at least 2 MiB");
  // Pages are numbered as int32_t, so the page count must fit in that type.
  if (options.sizeBytes / static_cast<int64_t>(kPageBytes) > INT32_MAX) throw std::invalid_argument("file too large");
  if (options.rowsPerTable && *options.rowsPerTable < 0) throw std::invalid_argument("rows must not be negative");
  return LargeDatabaseWriter(options).write();
}

}  // namespace orodorev::sample
