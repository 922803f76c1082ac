/*
 * Simulates engine deletes on a copy of a database file. For each table it reads the primary
 * records of each primary-file data page from the untouched original and picks rows, or whole
 * pages, with a seeded generator. It then edits restored page images held in a PageStore. The case
 * decides which header counts, slot entries and record status bytes change, and for the page cases
 * whether the neighbours are relinked and the PFS byte cleared. Nothing reaches the copy until
 * writeTo protects each touched page and writes it once, so every edit to a page, including a
 * neighbour's or PFS page's, lands in one buffer.
 */
#include "tools/DeleteSimulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "app/ApplicationState.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tools/PageProtection.h"
#include "tools/TableListing.h"

namespace orodorev::tools {
namespace {

// Header fields the engine changes when it deletes.
constexpr int kFlagBitsOffset = 4;
// Holds the 32-bit torn-bits word that restoredPage passes to restoreTornBits, read only when the
// flag field at offset 4 carries kTornBitsValid.
constexpr int kTornBitsOffset = 60;
constexpr int kPrevPageOffset = 8;   // u32 page, u16 file at 12
constexpr int kNextPageOffset = 16;  // u32 page, u16 file at 20
constexpr int kSlotCountOffset = 22;
constexpr int kFreeCountOffset = 28;
constexpr int kGhostCountOffset = 58;
// Slot entries grow downward from here, two bytes each: slot 0 at 8190, slot 3 at 8184.
constexpr int kSlotArrayEnd = 8190;
// emptyPage sets the free count from this area less two bytes for each slot entry still counted.
constexpr int kRecordArea = kPageSize - kPageHeaderSize;
// Bits 1 to 3 of a record's status byte hold its type; kGhostDataStatus shifts the ghost type into
// that position.
constexpr uint8_t kRecordTypeBits = 0x0E;
constexpr uint8_t kGhostDataStatus = kGhostDataRecordType << 1;
// Plans, links and the PFS edits only follow pages of this file id; pages elsewhere are skipped.
constexpr int16_t kPrimaryFile = 1;
// Page free space: one byte per page from offset 100 of the PFS page of its interval
// (the first interval's PFS page is page 1); 0x40 says allocated.
constexpr int kPfsBytesOffset = 100;
// Each PFS page covers this many pages, so page n's byte lives on the PFS page at n / 8088 * 8088.
constexpr int32_t kPfsInterval = 8088;
constexpr uint8_t kPfsAllocated = 0x40;

// Header helpers work on 16-bit fields; setField casts to uint16_t, so a sum from addToField past
// 65535 or below 0 wraps.
uint16_t field(const PageBuffer& page, int offset) { return readU16(page.data() + offset); }
void setField(PageBuffer& page, int offset, int value) { writeU16(page.data() + offset, static_cast<uint16_t>(value)); }
void addToField(PageBuffer& page, int offset, int amount) { setField(page, offset, field(page, offset) + amount); }
int slotEntryOffset(int slot) { return kSlotArrayEnd - 2 * slot; }

// Replaces only the type bits of the status byte with the ghost type; the other status bits and
// the record's bytes stay as they were.
void makeGhost(PageBuffer& page, int32_t recordOffset) {
  uint8_t& status = page[static_cast<size_t>(recordOffset)];
  status = static_cast<uint8_t>((status & ~kRecordTypeBits) | kGhostDataStatus);
}

// A data page of a table with the rows that may be deleted from it: plain records only.
struct PagePlan {
  // Page of the table's page list, always in kPrimaryFile.
  PageId id;
  // Only records of kPrimaryRecordType, as slotRows decoded them from the original.
  std::vector<SlotRow> rows;
  // True when the number of nonzero slot entries equals the number of primary records, so emptying
  // the page removes nothing but those rows; the page cases consider no other page.
  bool onlyPlainRecords = false;
  std::vector<size_t> chosen;  // indexes into rows
};

// A page of the primary file with its torn bits restored.
std::optional<PageBuffer> restoredPage(const DatabaseFile& file, int32_t pageNumber) {
  // Yields nullopt when the read fails or is shorter than a page; a longer buffer is cut to one
  // page.
  auto raw = file.readRawPage(pageNumber);
  if (!raw || raw->size() < static_cast<size_t>(kPageSize)) return std::nullopt;
  raw->resize(kPageSize);
  if (field(*raw, kFlagBitsOffset) & kTornBitsValid) restoreTornBits(raw->data(), readU32(raw->data() + kTornBitsOffset));
  return raw;
}

// Pages of the copy as changed so far, in their restored form, written back at the end.
class PageStore {
 public:
  explicit PageStore(const DatabaseFile& original) : original_(original) {}

  // The first request reads and restores the page from the original, and later requests return the
  // same buffer, so edits accumulate; std::map nodes do not move, so returned pointers stay valid.
  // Null when the page cannot be read.
  PageBuffer* page(int32_t pageNumber) {
    auto it = pages_.find(pageNumber);
    if (it != pages_.end()) return &it->second;
    auto restored = restoredPage(original_, pageNumber);
    if (!restored) return nullptr;
    return &pages_.emplace(pageNumber, std::move(*restored)).first->second;
  }

  // Opens the existing copy for update without truncating it and places page n at dataOffset + n *
  // kPageSize. protectPage runs on the stored buffer just before its write. The result is the
  // stream state, so a failed open, seek or write anywhere gives false.
  bool writeTo(const std::string& copyPath) {
    std::fstream copy(copyPath, std::ios::in | std::ios::out | std::ios::binary);
    for (auto& [pageNumber, bytes] : pages_) {
      protectPage(bytes.data());
      copy.seekp(original_.dataOffset() + static_cast<int64_t>(pageNumber) * kPageSize);
      copy.write(reinterpret_cast<const char*>(bytes.data()), kPageSize);
    }
    return static_cast<bool>(copy);
  }

  // Counts every page loaded, including neighbours and PFS pages touched on the way.
  size_t size() const { return pages_.size(); }

 private:
  const DatabaseFile& original_;
  std::map<int32_t, PageBuffer> pages_;
};

// Cases that take every row of a chosen page rather than single rows.
bool deletesPages(DeleteCase deleteCase) {
  return deleteCase == DeleteCase::GhostPages || deleteCase == DeleteCase::EmptyPageZeroEntries ||
         deleteCase == DeleteCase::EmptyPageNoSlots || deleteCase == DeleteCase::UnlinkPage ||
         deleteCase == DeleteCase::DeallocatePage;
}

// Example: page 9000 lies in the interval starting at 8088, so bit 0x40 of byte 100 + 912 on page
// 8088 is cleared. Page 500 uses page 1, byte 600. The other bits of the byte stay.
void freeInPfs(PageStore& store, int32_t pageNumber) {
  int32_t intervalStart = pageNumber / kPfsInterval * kPfsInterval;
  if (PageBuffer* pfs = store.page(intervalStart == 0 ? 1 : intervalStart))
    (*pfs)[static_cast<size_t>(kPfsBytesOffset + pageNumber - intervalStart)] &= static_cast<uint8_t>(~kPfsAllocated);
}

// Cases whose records also get ghost status even though their slot entries are removed or the page
// is emptied.
bool leavesGhostStatus(DeleteCase deleteCase) {
  return deleteCase == DeleteCase::CleanupZeroEntryGhost || deleteCase == DeleteCase::CleanupCompactGhost ||
         deleteCase == DeleteCase::EmptyPageZeroEntries;
}

// Without compaction the removed entries become 0 and the slot count stays. With it the surviving
// entries move down in order: count 5, removing {1, 3}, puts entries 0, 2, 4 into slots 0, 1, 2
// and sets the count to 3.
void removeSlots(PageBuffer& page, const std::vector<int>& removed, bool compact) {
  int count = static_cast<int16_t>(field(page, kSlotCountOffset));
  if (!compact) {
    for (int slot : removed) setField(page, slotEntryOffset(slot), 0);
    return;
  }
  std::vector<uint16_t> kept;
  for (int slot = 0; slot < count; ++slot)
    if (std::find(removed.begin(), removed.end(), slot) == removed.end())
      kept.push_back(field(page, slotEntryOffset(slot)));
  // The entries past the new end keep their old bytes, as on a real page.
  for (size_t slot = 0; slot < kept.size(); ++slot) setField(page, slotEntryOffset(static_cast<int>(slot)), kept[slot]);
  setField(page, kSlotCountOffset, static_cast<int>(kept.size()));
}

// With keepSlotCount every entry is zeroed and the count kept, so free space is the record area
// less 2 * count; otherwise the count becomes 0 and the whole area is free. The ghost count is
// zeroed either way, and the record bytes stay on the page.
void emptyPage(PageBuffer& page, bool keepSlotCount) {
  int count = static_cast<int16_t>(field(page, kSlotCountOffset));
  if (keepSlotCount) {
    for (int slot = 0; slot < count; ++slot) setField(page, slotEntryOffset(slot), 0);
  } else {
    count = 0;
    setField(page, kSlotCountOffset, 0);
  }
  setField(page, kGhostCountOffset, 0);
  setField(page, kFreeCountOffset, kRecordArea - 2 * count);
}

// Collects the slots and the summed lengths of the chosen rows, then edits the header by case.
// Example: rows of 30 and 40 bytes free 70 when their entries are zeroed, and 74 when compacted,
// because two two-byte entries leave the slot array.
void applyCase(PageBuffer& page, const PagePlan& plan, DeleteCase deleteCase) {
  std::vector<int> slots;
  int freed = 0;
  for (size_t index : plan.chosen) {
    const SlotRow& row = plan.rows[index];
    slots.push_back(row.slot);
    freed += row.length;
    if (keepsSlots(deleteCase) || leavesGhostStatus(deleteCase)) makeGhost(page, row.offset);
  }
  int count = static_cast<int>(slots.size());
  switch (deleteCase) {
    case DeleteCase::GhostRows:
    case DeleteCase::GhostPages:
      addToField(page, kGhostCountOffset, count);
      break;
    case DeleteCase::CleanupZeroEntry:
    case DeleteCase::CleanupZeroEntryGhost:
      removeSlots(page, slots, false);
      addToField(page, kFreeCountOffset, freed);
      break;
    case DeleteCase::CleanupCompact:
    case DeleteCase::CleanupCompactGhost:
      removeSlots(page, slots, true);
      addToField(page, kFreeCountOffset, freed + 2 * count);
      break;
    case DeleteCase::EmptyPageZeroEntries:
      emptyPage(page, true);
      break;
    case DeleteCase::EmptyPageNoSlots:
    case DeleteCase::UnlinkPage:
    case DeleteCase::DeallocatePage:
      emptyPage(page, false);
      break;
  }
}

// A link is a u32 page number at the offset followed by a u16 file id four bytes on.
PageId linkAt(const PageBuffer& page, int offset) {
  return {static_cast<int16_t>(field(page, offset + 4)), static_cast<int32_t>(readU32(page.data() + offset))};
}

void setLink(PageBuffer& page, int offset, PageId link) {
  writeU32(page.data() + offset, static_cast<uint32_t>(link.pageNumber));
  setField(page, offset + 4, link.fileId);
}

// The neighbours of a page point past it. The first page of a chain is what the
// catalog points at, so it stays linked.
void unlink(PageStore& store, PageBuffer& page) {
  // The page's own previous and next links are left as they are; only its neighbours change.
  PageId previous = linkAt(page, kPrevPageOffset);
  PageId next = linkAt(page, kNextPageOffset);
  // No previous page, or one in another file, means the page heads its chain or leaves it, and
  // then nothing is relinked.
  if (previous.pageNumber == 0 || previous.fileId != kPrimaryFile) return;
  // The previous page's next link takes the page's next link, which may be 0 at the end of the
  // chain.
  if (PageBuffer* before = store.page(previous.pageNumber)) setLink(*before, kNextPageOffset, next);
  if (next.pageNumber != 0 && next.fileId == kPrimaryFile)
    if (PageBuffer* after = store.page(next.pageNumber)) setLink(*after, kPrevPageOffset, previous);
}

// Reads a fresh restored page from the original rather than from the store, so earlier edits do
// not change the count. It counts nonzero entries, looks at no more than 4000 slots, and yields 0
// for an unreadable page or a negative count.
int usedSlotEntries(const DatabaseFile& file, PageId id) {
  auto page = restoredPage(file, id.pageNumber);
  if (!page) return 0;
  int count = static_cast<int16_t>(field(*page, kSlotCountOffset));
  int used = 0;
  for (int slot = 0; slot < count && slot < 4000; ++slot) used += field(*page, slotEntryOffset(slot)) != 0;
  return used;
}

// Row cases draw rowFraction for each row; page cases draw pageFraction for each page whose slots
// hold only primary records, and take all its rows. Draws follow table, page and row order, so the
// same seed on the same file gives the same choice.
void choose(std::vector<PagePlan>& plans, DeleteCase deleteCase, const SimulationOptions& options,
            std::mt19937& random) {
  std::bernoulli_distribution takeRow(options.rowFraction);
  std::bernoulli_distribution takePage(options.pageFraction);
  bool any = false;
  for (PagePlan& plan : plans) {
    if (deletesPages(deleteCase)) {
      // takePage is not drawn for pages that fail onlyPlainRecords, so such pages use no random
      // number.
      if (!plan.onlyPlainRecords || !takePage(random)) continue;
      for (size_t k = 0; k < plan.rows.size(); ++k) plan.chosen.push_back(k);
    } else {
      for (size_t k = 0; k < plan.rows.size(); ++k)
        if (takeRow(random)) plan.chosen.push_back(k);
    }
    any = any || !plan.chosen.empty();
  }
  // When nothing is chosen, one candidate page is taken so each table with a candidate loses rows.
  if (any) return;
  std::vector<PagePlan*> candidates;
  for (PagePlan& plan : plans)
    if (!deletesPages(deleteCase) || plan.onlyPlainRecords) candidates.push_back(&plan);
  if (candidates.empty()) return;
  PagePlan& plan = *candidates[random() % candidates.size()];
  if (deletesPages(deleteCase)) {
    for (size_t k = 0; k < plan.rows.size(); ++k) plan.chosen.push_back(k);
  } else {
    // Plans always hold rows, because empty pages are dropped before choose, so the modulo never
    // divides by zero.
    plan.chosen.push_back(random() % plan.rows.size());
  }
}

}  // namespace

// Lists the cases in their declaration order.
const std::vector<DeleteCase>& allDeleteCases() {
  static const std::vector<DeleteCase> cases = {
      DeleteCase::GhostRows,        DeleteCase::GhostPages,           DeleteCase::CleanupZeroEntry,
      DeleteCase::CleanupZeroEntryGhost, DeleteCase::CleanupCompact, DeleteCase::CleanupCompactGhost,
      DeleteCase::EmptyPageZeroEntries, DeleteCase::EmptyPageNoSlots, DeleteCase::UnlinkPage,
      DeleteCase::DeallocatePage};
  return cases;
}

const char* caseName(DeleteCase deleteCase) {
  switch (deleteCase) {
    case DeleteCase::GhostRows: return "ghost rows";
    case DeleteCase::GhostPages: return "ghost pages";
    case DeleteCase::CleanupZeroEntry: return "cleanup, entry zeroed";
    case DeleteCase::CleanupZeroEntryGhost: return "cleanup, entry zeroed, ghost status";
    case DeleteCase::CleanupCompact: return "cleanup, array compacted";
    case DeleteCase::CleanupCompactGhost: return "cleanup, array compacted, ghost status";
    case DeleteCase::EmptyPageZeroEntries: return "page emptied, entries zeroed";
    case DeleteCase::EmptyPageNoSlots: return "page emptied, slot count 0";
    case DeleteCase::UnlinkPage: return "page emptied and unlinked";
    case DeleteCase::DeallocatePage: return "page emptied, unlinked, freed";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

bool keepsSlots(DeleteCase deleteCase) {
  return deleteCase == DeleteCase::GhostRows || deleteCase == DeleteCase::GhostPages;
}

// Copies the source first and edits only the copy; when the copy fails the result carries just
// copyPath. Owner read and write are added so a read-only source still gives a writable copy.
Simulation simulateDeletes(const std::string& sourcePath, const std::string& copyPath, DeleteCase deleteCase,
                           const SimulationOptions& options) {
  namespace fs = std::filesystem;
  Simulation simulation;
  simulation.copyPath = copyPath;
  std::error_code error;
  fs::copy_file(sourcePath, copyPath, fs::copy_options::overwrite_existing, error);
  if (error) return simulation;
  fs::permissions(copyPath, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);

  DatabaseFile original(sourcePath, false, nullptr);
  if (!original.opened()) return simulation;
  // showDeleted is cleared while the original is listed and put back before the pages are written.
  bool showDeleted = appState().showDeleted;
  appState().showDeleted = false;
  std::mt19937 random(options.seed);
  PageStore store(original);
  forEachTable(original, [&](PreparedTable& table) {
    std::vector<PagePlan> plans;
    for (const PageId& id : table.pages) {
      if (id.fileId != kPrimaryFile) continue;
      PagePlan plan{id, {}, false, {}};
      for (SlotRow& row : slotRows(original, id, table))
        if (row.recordType == kPrimaryRecordType) plan.rows.push_back(std::move(row));
      if (plan.rows.empty()) continue;
      plan.onlyPlainRecords = usedSlotEntries(original, id) == static_cast<int>(plan.rows.size());
      plans.push_back(std::move(plan));
    }
    choose(plans, deleteCase, options, random);
    for (const PagePlan& plan : plans) {
      if (plan.chosen.empty()) continue;
      PageBuffer* page = store.page(plan.id.pageNumber);
      if (!page) continue;
      applyCase(*page, plan, deleteCase);
      // Unlinking runs after applyCase, which leaves the page's own link fields alone, so unlink
      // still reads the original neighbours.
      if (deleteCase == DeleteCase::UnlinkPage || deleteCase == DeleteCase::DeallocatePage) unlink(store, *page);
      if (deleteCase == DeleteCase::DeallocatePage) freeInPfs(store, plan.id.pageNumber);
      // The reported values are those decoded from the original before any edit.
      for (size_t index : plan.chosen) simulation.deleted.push_back({table.name, plan.rows[index].values});
    }
  });
  appState().showDeleted = showDeleted;
  simulation.pagesChanged = static_cast<int>(store.size());
  // A failed write empties the deleted list, so the caller sees no deletions.
  if (!store.writeTo(copyPath)) simulation.deleted.clear();
  return simulation;
}

// Works in place on one file; pages in the same PFS interval share one buffer, which is written
// once.
bool freePages(const std::string& path, const std::vector<int32_t>& pageNumbers) {
  DatabaseFile file(path, false, nullptr);
  if (!file.opened()) return false;
  PageStore store(file);
  for (int32_t pageNumber : pageNumbers) freeInPfs(store, pageNumber);
  return store.writeTo(path);
}

}  // namespace orodorev::tools
