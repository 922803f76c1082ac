/*
 * Damages chosen data pages in a copy of a database file and scores what the reader then shows.
 * simulateDamage lists the source's allocated user-table data pages and copies the file. It then
 * picks a seeded random share of those pages, records each page's protection and rewrites the page
 * after damagePage changes it. scoreDamage opens the source and then the copy, resetting the
 * shared application state around each. It counts which damaged pages the check and the scan
 * report, and compares the rows listed per table and page.
 */
#include "tools/DamageSimulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "browser/TablePages.h"
#include "browser/TableRows.h"
#include "catalog/Catalog.h"
#include "catalog/PageOwners.h"
#include "rows/CarvedRows.h"
#include "run/DatabaseCheck.h"
#include "storage/AllocationState.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"

namespace orodorev::tools {
namespace {

constexpr int kFlagBitsOffset = 4;
constexpr int kProtectionOffset = 60;
constexpr uint16_t kChecksumFlag = 0x200;
constexpr int kSectors = kPageSize / kSectorSize;

using Texts = std::vector<std::string>;

// Members are built in declaration order, so frame exists before file takes its address;
// reordering them would pass an unbuilt frame. The catalog is loaded only when the file opened.
struct OpenedFile {
  explicit OpenedFile(const std::string& path) : file(path, false, &frame), catalog(&file) {
    frame.setRecording(false);
    if (file.opened()) loadCatalog(file, catalog, path);
  }
  HeadlessFrame frame;
  DatabaseFile file;
  Catalog catalog;
};

std::vector<std::string> userTables(const Catalog& catalog) {
  std::vector<std::string> names;
  for (const ObjectRow& object : catalog.objects)
    if (object.type == "U " && !object.name.empty()) names.push_back(object.name);
  return names;
}

// The user tables' data pages of the primary file that the database uses.
std::vector<int32_t> tableDataPages(OpenedFile& opened) {
  // Keeps only pages of file 1 that the allocation state reports as allocated; the set removes
  // duplicates and returns them ascending.
  AllocationState state(opened.file);
  std::set<int32_t> pages;
  for (const std::string& name : userTables(opened.catalog)) {
    opened.catalog.prepareObjectSchema(name, "U ", {});
    for (const PageId& page : opened.catalog.schema.dataPages)
      if (page.fileId == 1 && state.allocated(page) == true) pages.insert(page.pageNumber);
  }
  return {pages.begin(), pages.end()};
}

Protection protectionOf(const std::vector<uint8_t>& page) {
  uint16_t flags = readU16(page.data() + kFlagBitsOffset);
  if (flags & kChecksumFlag) return Protection::Checksum;
  if (flags & kTornBitsValid) return Protection::TornBits;
  return Protection::None;
}

class PageFileEditor {
 public:
  PageFileEditor(const std::string& path, int64_t dataOffset) : file_(path, std::ios::in | std::ios::out | std::ios::binary),
                                                                 dataOffset_(dataOffset) {}
  // Offsets are computed in 64 bits past the data offset. The buffer starts zeroed, so a short
  // read leaves zeros at its end.
  std::vector<uint8_t> read(int32_t page) {
    std::vector<uint8_t> bytes(kPageSize, 0);
    file_.seekg(dataOffset_ + int64_t{page} * kPageSize);
    file_.read(reinterpret_cast<char*>(bytes.data()), kPageSize);
    return bytes;
  }
  void write(int32_t page, const std::vector<uint8_t>& bytes) {
    file_.seekp(dataOffset_ + int64_t{page} * kPageSize);
    file_.write(reinterpret_cast<const char*>(bytes.data()), kPageSize);
  }

 private:
  std::fstream file_;
  int64_t dataOffset_;
};

// A data page of another file, from another place than the one it will take.
std::optional<std::vector<uint8_t>> foreignPage(const std::string& path, int32_t notAt, std::mt19937& random) {
  // Yields nothing when no file is named, it does not open, it has no data page other than notAt,
  // or the read fails; the caller then leaves the page as it was.
  if (path.empty()) return std::nullopt;
  OpenedFile foreign(path);
  if (!foreign.file.opened()) return std::nullopt;
  std::vector<int32_t> pages = tableDataPages(foreign);
  std::erase(pages, notAt);
  if (pages.empty()) return std::nullopt;
  auto raw = foreign.file.readRawPage(pages[random() % pages.size()]);
  if (!raw) return std::nullopt;
  raw->resize(kPageSize);
  return *raw;
}

void damagePage(std::vector<uint8_t>& page, int32_t pageNumber, DamageCase damageCase, const DamageOptions& options,
                std::mt19937& random) {
  auto byte = [&] { return static_cast<uint8_t>(random()); };
  switch (damageCase) {
    case DamageCase::RandomBytes: {
      // The run length is clamped between 1 and the bytes after the header, and its start is drawn
      // so the run ends inside the page: with 24 bytes the last possible start is kPageSize minus
      // 24.
      int count = std::clamp(options.randomBytes, 1, kPageSize - kPageHeaderSize);
      size_t at = kPageHeaderSize + random() % static_cast<size_t>(kPageSize - kPageHeaderSize - count + 1);
      for (int k = 0; k < count; ++k) page[at + static_cast<size_t>(k)] = byte();
      return;
    }
    case DamageCase::BitFlip: {
      // The bit index is drawn past the header's bits; bit / 8 picks the byte and bit % 8 the bit
      // within it.
      size_t bit = kPageHeaderSize * 8 + random() % static_cast<size_t>((kPageSize - kPageHeaderSize) * 8);
      page[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      return;
    }
    case DamageCase::StaleSector: {
      // An earlier write of the page: other bytes, and under torn-page detection the
      // pattern the write before the last one put in its sectors.
      int sector = 1 + static_cast<int>(random() % (kSectors - 1));
      uint8_t* start = page.data() + sector * kSectorSize;
      for (int k = 0; k < kSectorSize; ++k) start[k] = byte();
      if (protectionOf(page) == Protection::TornBits) {
        uint8_t pattern = page[kProtectionOffset] & 3;
        start[kSectorSize - 1] = static_cast<uint8_t>((start[kSectorSize - 1] & 0xFC) | (pattern ^ 3));
      }
      return;
    }
    case DamageCase::ForeignPage:
      if (auto foreign = foreignPage(options.foreignFile, pageNumber, random)) page = *foreign;
      return;
    case DamageCase::ZeroedPage:
      std::fill(page.begin(), page.end(), 0);
      return;
  }
}

// The shown texts of every row of every user table, by page, with whether it was marked
// damaged.
struct ListedRow {
  Texts texts;
  bool damaged = false;
};
using RowsByPage = std::map<std::pair<std::string, int32_t>, std::vector<ListedRow>>;

// Keys pair the table name with the page number. Every listed page gets an entry even without
// rows, so an empty page differs from one no longer listed. Dropped columns are skipped, and any
// page fault marks a row damaged.
RowsByPage rowsByPage(OpenedFile& opened) {
  RowsByPage rows;
  for (const std::string& name : userTables(opened.catalog)) {
    opened.catalog.prepareObjectSchema(name, "U ", {});
    TablePageList pages = TablePageFinder(opened.file, opened.catalog, opened.frame).find(false);
    std::vector<ColumnDescriptor> columns = opened.catalog.schema.descriptors;
    TableReading reading = tableReading(opened.catalog, pages);
    bool rowsetReader = usesRowsetReader(opened.catalog);
    for (const PageId& page : pages.pages) {
      PageRows read = readTablePageRows(opened.file, page, columns, pageReading(page, rowsetReader, &reading));
      std::vector<ListedRow>& listed = rows[{name, page.pageNumber}];
      for (const Row& row : read.rows) {
        ListedRow shown;
        shown.damaged = row.pageFaults != 0;
        for (const RowValue& value : row)
          if (value.ordinal != kDroppedColumnOrdinal) shown.texts.push_back(value.valueText);
        listed.push_back(std::move(shown));
      }
    }
  }
  return rows;
}

std::multiset<Texts> textsOf(const std::vector<ListedRow>& rows) {
  std::multiset<Texts> texts;
  for (const ListedRow& row : rows) texts.insert(row.texts);
  return texts;
}

}  // namespace

const std::vector<DamageCase>& allDamageCases() {
  static const std::vector<DamageCase> cases = {DamageCase::RandomBytes, DamageCase::BitFlip, DamageCase::StaleSector,
                                                DamageCase::ForeignPage, DamageCase::ZeroedPage};
  return cases;
}

const char* damageCaseName(DamageCase damageCase) {
  switch (damageCase) {
    case DamageCase::RandomBytes: return "random bytes in the page";
    case DamageCase::BitFlip: return "one bit flipped";
    case DamageCase::StaleSector: return "one sector from another write";
    case DamageCase::ForeignPage: return "page of another file";
    case DamageCase::ZeroedPage: return "page of zeros";
  }
  return "";
}

DamageResult simulateDamage(const std::string& sourcePath, const std::string& copyPath, DamageCase damageCase,
                            const DamageOptions& options) {
  DamageResult result;
  std::vector<int32_t> candidates;
  int64_t dataOffset = 0;
  {
    // The source is opened in its own scope so it is closed again before it is copied; if it does
    // not open, no copy is made.
    OpenedFile source(sourcePath);
    if (!source.file.opened()) return result;
    candidates = tableDataPages(source);
    dataOffset = source.file.dataOffset();
  }
  std::filesystem::copy_file(sourcePath, copyPath, std::filesystem::copy_options::overwrite_existing);
  // Owner write is added so the editor can open the copy for writing even when the source was
  // read-only.
  std::filesystem::permissions(copyPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // The case is mixed into the seed, so one seed gives each case its own page choice and damage.
  std::mt19937 random(options.seed * 7919u + static_cast<uint32_t>(damageCase));
  std::shuffle(candidates.begin(), candidates.end(), random);
  // The share is truncated, then kept at least 1 and at most every candidate: 10 candidates at
  // 0.25 give 2, and no candidates give none.
  size_t count = std::max<size_t>(1, static_cast<size_t>(options.pageFraction * static_cast<double>(candidates.size())));
  candidates.resize(std::min(count, candidates.size()));
  // Pages are damaged in ascending order. The same generator goes on into damagePage, so a seed,
  // case and file always give the same damage.
  std::sort(candidates.begin(), candidates.end());
  PageFileEditor editor(copyPath, dataOffset);
  for (int32_t pageNumber : candidates) {
    std::vector<uint8_t> page = editor.read(pageNumber);
    // Protection is read before damagePage, because a foreign or zeroed page replaces the header
    // that holds the flags.
    DamagedPage damaged{pageNumber, protectionOf(page)};
    damagePage(page, pageNumber, damageCase, options, random);
    editor.write(pageNumber, page);
    result.pages.push_back(damaged);
  }
  return result;
}

ProtectionScore& ProtectionScore::operator+=(const ProtectionScore& other) {
  pages += other.pages;
  reportedByCheck += other.reportedByCheck;
  reportedByScan += other.reportedByScan;
  rowsBefore += other.rowsBefore;
  rowsMarked += other.rowsMarked;
  rowsUnmarkedRight += other.rowsUnmarkedRight;
  rowsUnmarkedWrong += other.rowsUnmarkedWrong;
  return *this;
}

DamageScore& DamageScore::operator+=(const DamageScore& other) {
  checksum += other.checksum;
  tornBits += other.tornBits;
  unprotected += other.unprotected;
  undamagedRowsChanged += other.undamagedRowsChanged;
  checkFaultsOnUntouched += other.checkFaultsOnUntouched;
  return *this;
}

ProtectionScore& DamageScore::of(Protection protection) {
  switch (protection) {
    case Protection::Checksum: return checksum;
    case Protection::TornBits: return tornBits;
    case Protection::None: return unprotected;
  }
  return unprotected;
}

DamageScore scoreDamage(const std::string& sourcePath, const std::string& copyPath, const DamageResult& damage) {
  DamageScore score;
  std::map<int32_t, Protection> damagedPages;
  for (const DamagedPage& page : damage.pages) damagedPages[page.pageNumber] = page.protection;

  RowsByPage before;
  {
    // The application state is reset before each file is opened and again at the end, so each file
    // is read from a fresh state.
    resetApplicationState();
    OpenedFile source(sourcePath);
    before = rowsByPage(source);
    score.checkFaultsOnUntouched = static_cast<int64_t>(checkDatabase(source.file, source.catalog, source.frame).faults.size());
  }
  resetApplicationState();
  OpenedFile copy(copyPath);
  std::set<int32_t> byCheck;
  for (const CheckFault& fault : checkDatabase(copy.file, copy.catalog, copy.frame).faults)
    if (fault.page.fileId == 1) byCheck.insert(fault.page.pageNumber);
  std::set<int32_t> byScan;
  AllocationState state(copy.file);
  for (const FailingPage& page : failingPagesInUse(copy.file.mappingVerdicts, state, copy.file))
    if (page.page.fileId == 1) byScan.insert(page.page.pageNumber);
  for (const DamagedPage& page : damage.pages) {
    ProtectionScore& counts = score.of(page.protection);
    ++counts.pages;
    counts.reportedByCheck += byCheck.count(page.pageNumber) > 0;
    counts.reportedByScan += byScan.count(page.pageNumber) > 0;
  }

  RowsByPage after = rowsByPage(copy);
  // rowsBefore sums the source rows of every damaged page number, across all tables that list that
  // page.
  for (const auto& [key, rows] : before) {
    auto damaged = damagedPages.find(key.second);
    if (damaged != damagedPages.end()) score.of(damaged->second).rowsBefore += static_cast<int64_t>(rows.size());
  }
  for (const auto& [key, rows] : after) {
    auto untouched = before.find(key);
    std::multiset<Texts> was = untouched == before.end() ? std::multiset<Texts>{} : textsOf(untouched->second);
    auto damaged = damagedPages.find(key.second);
    // Each row of an untouched page must match a distinct source row. A marked or unmatched row
    // counts as changed, and leftover source rows count as lost: source A, A, B and copy A, C give
    // 3.
    if (damaged == damagedPages.end()) {
      for (const ListedRow& row : rows) {
        auto match = was.find(row.texts);
        if (row.damaged || match == was.end()) {
          ++score.undamagedRowsChanged;
        } else {
          was.erase(match);
        }
      }
      score.undamagedRowsChanged += static_cast<int64_t>(was.size());
      continue;
    }
    // Damaged-page rows are counted as marked, unmarked but equal to some source row of the page,
    // or unmarked and different. Matches are not consumed here, so duplicates can match one source
    // row.
    ProtectionScore& counts = score.of(damaged->second);
    for (const ListedRow& row : rows) {
      if (row.damaged) {
        ++counts.rowsMarked;
      } else if (was.count(row.texts)) {
        ++counts.rowsUnmarkedRight;
      } else {
        ++counts.rowsUnmarkedWrong;
      }
    }
  }
  // Untouched pages the copy's listing no longer reaches lose their rows too.
  for (const auto& [key, rows] : before)
    if (!damagedPages.count(key.second) && !after.count(key)) score.undamagedRowsChanged += static_cast<int64_t>(rows.size());
  resetApplicationState();
  return score;
}

}  // namespace orodorev::tools
