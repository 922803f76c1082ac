/*
 * Turns a page buffer into records. RecordPage checks the layout unless the checksum holds, then
 * reads the slot array. PrimaryRecordPage reads the compression information first, because the
 * anchor record and dictionary are built before any record. When both deleted-record options are
 * set, it then scans for records the slot array no longer lists and appends their offsets to the
 * slots. Only after that does it build one record per slot. Anchor values and record expansion use
 * the expander set on the current thread, so setRecordExpander must be called before pages are
 * built.
 */
#include "storage/RecordPage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "app/ApplicationState.h"
#include "app/DecodeOptions.h"
#include "storage/ByteView.h"
#include "storage/RecordExpander.h"

namespace orodorev {
namespace {

// Slot counts at or above this are treated as unusable and leave the slot array empty.
constexpr int kMaxSlots = 4000;
// Slot entry j is read at 8190 - 2j, so slot 0 holds the page's last two bytes.
constexpr int kSlotArrayEnd = 8190;
constexpr int kCompressionInfoOffset = 96;
constexpr int kAnchorWithDictionaryOffset = 103;
constexpr int kAnchorWithoutDictionaryOffset = 101;
constexpr int kDictionaryLimit = 4096;
constexpr int kFirstRecordOffset = 96;
constexpr int kLastOneSlotOffset = 8096;
// A four-byte marker read here ends exactly at offset 8192.
constexpr int kLastMarkerPosition = 8188;
constexpr int kScanEnd = 8190;
// Record starts of the common shapes: status 0x30 (or 0x3C, ghost), fixed end 132.
constexpr uint32_t kRecordMarker = 0x00840030;
constexpr uint32_t kGhostRecordMarker = 0x0084003C;
constexpr uint8_t kMarkerThirdByte = 0x84;
constexpr uint8_t kAnchorFlag = 0x02;
constexpr uint8_t kDictionaryFlag = 0x04;

// Each decoding thread builds its pages with the expander of the table it lists.
thread_local const RecordExpander* currentExpander = nullptr;

bool bothDeletedOptions() {
  DecodeOptions options = decodeOptions();
  return options.showDeleted && options.showAdvancedDeleted;
}

}  // namespace

// The pointer is not owned. With none set, pages skip anchor values and leave compressed records
// unexpanded.
void setRecordExpander(const RecordExpander* expander) { currentExpander = expander; }
const RecordExpander* recordExpander() { return currentExpander; }

RecordPage::RecordPage(PageBuffer buffer, const DatabaseFile* file)
    : CPage(std::move(buffer), file) {
  // A page whose checksum holds is as the server wrote it: its layout needs no check.
  bool checksumHolds = pageProtection(data()) == PageProtection::Checksum && !(faults() & kChecksumFault);
  if (!checksumHolds) addFaults(layoutFaults(data()));
  readSlotArray();
}

// An empty slots_ makes headerAllowsRecords false, so such a page builds no records. listedSlots_
// keeps the count read from the page before the scan appends to slots_.
void RecordPage::readSlotArray() {
  int16_t count = header().slotCount;
  if (count <= 0 || count >= kMaxSlots) return;
  slots_.reserve(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j) slots_.push_back(readU16(data() + kSlotArrayEnd - 2 * j));
  listedSlots_ = slots_.size();
}

// Ownership moves to the caller and the entry stays behind as null. An out-of-range index yields
// null.
std::unique_ptr<CRecord> RecordPage::takeRecord(size_t index) {
  if (index >= records_.size()) return nullptr;
  return std::move(records_[index]);
}

// The order matters: the anchor and dictionary must exist before records are expanded, and scanned
// offsets must be in slots_ before buildRecords runs.
PrimaryRecordPage::PrimaryRecordPage(PageBuffer buffer, const DatabaseFile* file, DeletedRecordScan scan,
                                     RecordPieces pieces)
    : RecordPage(std::move(buffer), file), recordPieces_(pieces) {
  if (header().typeFlagBits & kCompressedPageFlag) readCompressionInfo();
  if (scan == DeletedRecordScan::ByOptions && bothDeletedOptions()) scanForDeletedRecords();
  buildRecords();
}

// Builds only the record of one slot and keeps its whole bytes. An out-of-range index leaves
// records_ empty. A page with an unusable slot count gets one null entry.
PrimaryRecordPage::PrimaryRecordPage(PageBuffer buffer, const DatabaseFile* file, int slotIndex)
    : RecordPage(std::move(buffer), file), keepRecordCopies_(true) {
  if (header().typeFlagBits & kCompressedPageFlag) readCompressionInfo();
  if (slotIndex < 0 || slotIndex >= header().slotCount) return;
  if (slots_.empty()) {
    records_.emplace_back();
    return;
  }
  int32_t offset = slots_[static_cast<size_t>(slotIndex)];
  // An offset of 0 or beyond 8096 gets a null record instead of a parse.
  bool inPage = offset > 0 && offset <= kLastOneSlotOffset;
  records_.push_back(inPage ? buildRecord(offset) : nullptr);
}

const CPrimaryRecord* PrimaryRecordPage::record(size_t index) const {
  if (index >= records_.size()) return nullptr;
  return static_cast<const CPrimaryRecord*>(records_[index].get());
}

// The layout at 96 is u8 flags, u16 modification count, u16 dictionary offset (counted from 96)
// and u16 length. A length of 0 leaves the anchor and dictionary flags unset.
void PrimaryRecordPage::readCompressionInfo() {
  ByteView page(data(), kPageSize);
  ciFlags = page.u8(kCompressionInfoOffset);
  ciModCount = page.u16(kCompressionInfoOffset + 1);
  ciDictionaryOffset = page.u16(kCompressionInfoOffset + 3);
  ciLength = page.u16(kCompressionInfoOffset + 5);
  if (ciLength == 0) return;
  hasAnchor = ciFlags & kAnchorFlag;
  hasDictionary = ciFlags & kDictionaryFlag;
  // With the legacy catalog, an anchor is parsed only when a dictionary is present, and anchor
  // values are never built.
  bool legacyCatalog = appState().isSql2000;
  if (hasAnchor && hasDictionary) {
    anchorRecord = std::make_unique<CPrimaryRecord>(
        CPrimaryRecord::anchorRecord(*this, kAnchorWithDictionaryOffset, ciLength));
    // The dictionary offset must lie inside the compression info. For example, offset 40 with
    // length 200 reads the dictionary at 136.
    if (!anchorRecord->error && ciDictionaryOffset > 0 && ciDictionaryOffset < ciLength &&
        ciLength < kDictionaryLimit && kCompressionInfoOffset + ciDictionaryOffset < kDictionaryLimit)
      readDictionary(kCompressionInfoOffset + ciDictionaryOffset);
  } else if (hasAnchor && !legacyCatalog) {
    anchorRecord = std::make_unique<CPrimaryRecord>(
        CPrimaryRecord::anchorRecord(*this, kAnchorWithoutDictionaryOffset, ciLength));
  }
  if (anchorRecord && !anchorRecord->error && !legacyCatalog) buildAnchorValues();
}

// u16 n | n u16 end offsets (counted from the start of n) | entries back to back
void PrimaryRecordPage::readDictionary(int32_t start) {
  ByteView page(data(), kPageSize);
  int32_t count = page.u16(start);
  // Example: count 2 with ends 10 and 15 gives a 6-byte header, a 4-byte entry at start+6 and a
  // 5-byte entry at start+10. An end past 4096 stops the list there.
  if (count == 0) return;
  std::vector<int32_t> ends;
  for (int32_t k = 0; k < count; ++k) {
    int32_t end = page.u16(start + 2 + 2 * k);
    if (end > kDictionaryLimit) break;
    ends.push_back(end);
  }
  int32_t position = start + 2 + 2 * count;
  int32_t runningEnd = 2 + 2 * count;
  for (int32_t end : ends) {
    int32_t length = end - runningEnd;
    // An entry that fails these bounds is not kept and does not move position, but runningEnd
    // still advances by its length.
    if (length > 0 && length < ciLength && position < kDictionaryLimit && page.holds(position, length)) {
      dictionaryEntries.push_back({page.copy(position, length), length});
      position += length;
    }
    runningEnd += length;
  }
}

// Descriptor codes are walked up to the smallest of the anchor's column count, the expander's
// column count and the number of codes. Codes 2 to 9 take code-1 bytes from the short data in
// order, and code 10 takes the next long value. Other codes append nothing. Example: codes [3, 0,
// 10, 5] give 2 bytes at short offset 0, a null, the first variable value, then 4 bytes at short
// offset 2.
void PrimaryRecordPage::buildAnchorValues() {
  const RecordExpander* expander = recordExpander();
  if (!expander) return;
  const CPrimaryRecord& anchor = *anchorRecord;
  ByteView shortData;
  if (anchor.fixedData)
    shortData = ByteView(anchor.fixedData->data(), static_cast<int64_t>(anchor.fixedData->size()));
  size_t shortCursor = 0;
  size_t longCursor = 0;
  size_t limit = std::min({static_cast<size_t>(std::max<int16_t>(anchor.columnCount, 0)),
                           expander->columnCount(), anchor.descriptorCodes.size()});
  for (size_t c = 0; c < limit; ++c) {
    int32_t code = anchor.descriptorCodes[c];
    if (code == kCodeNull) {
      anchorValues.push_back({std::nullopt, AnchorValue::kNull});
    } else if (code == kCodeEmpty) {
      anchorValues.push_back({std::nullopt, AnchorValue::kEmpty});
    } else if (code >= 2 && code <= 9) {
      anchorValues.push_back({shortData.copy(static_cast<int64_t>(shortCursor), code - 1), code - 1});
      shortCursor += static_cast<size_t>(code - 1);
    } else if (code == kCodeLong) {
      if (longCursor < anchor.varColumns.size()) {
        const VarColumn& value = anchor.varColumns[longCursor];
        std::optional<std::vector<uint8_t>> bytes;
        if (value.data) bytes = value.data->toVector();
        anchorValues.push_back({std::move(bytes), value.length});
      } else {
        anchorValues.push_back({std::nullopt, 0});
      }
      ++longCursor;
    }
  }
}

// Requires a usable slot array and header counts and page ids that are not negative.
bool PrimaryRecordPage::headerAllowsRecords() const {
  const CPage_Header& h = header();
  return !slots_.empty() && h.slotCount <= kPageSize && h.ghostRecordCount >= 0 &&
         h.freeCount >= 0 && h.nextPage.fileId >= 0 && h.nextPage.pageNumber >= 0 &&
         h.thisPage.fileId >= 0 && h.thisPage.pageNumber >= 0 && h.prevPage.fileId >= 0 &&
         h.prevPage.pageNumber >= 0;
}

// The rest of the page bounds the parse. Expansion runs only for a compressed status, a parse
// without error, a set expander and a catalog that is not legacy.
std::unique_ptr<CPrimaryRecord> PrimaryRecordPage::buildRecord(int32_t offset) const {
  auto record = std::make_unique<CPrimaryRecord>(*this, offset, kPageSize - offset, keepRecordCopies_, recordPieces_);
  const RecordExpander* expander = recordExpander();
  if (expander && (data()[offset] & 0x01) && !record->error && !appState().isSql2000)
    expander->expand(*record, *this);
  return record;
}

void PrimaryRecordPage::buildRecords() {
  if (!headerAllowsRecords()) return;
  const CPage_Header& h = header();
  bool nonLeafIndex = h.pageType == kIndexPageType && h.level != 0;
  // When ghosts reach the slot count, every record is a ghost; unless deleted records are shown,
  // every entry stays null.
  bool allGhosts = h.ghostRecordCount >= h.slotCount && !decodeOptions().showDeleted;
  records_.reserve(slots_.size());
  // Two slots never share a record; a damaged slot array that points at one record
  // over and over yields it once.
  std::vector<bool> built(kPageSize, false);
  for (uint16_t offset : slots_) {
    bool usable = !nonLeafIndex && !allGhosts && offset >= kFirstRecordOffset && offset < kPageSize &&
                  !built[offset];
    if (usable) built[offset] = true;
    // A null is still pushed for each skipped slot, so record indices keep matching slot indices.
    records_.push_back(usable ? buildRecord(offset) : nullptr);
  }
}

// Finds record starts that the slot array no longer lists: records are walked one
// after another from the first record offset, and where a walk breaks, the next
// position holding a common record start is taken.
void PrimaryRecordPage::scanForDeletedRecords() {
  if (!headerAllowsRecords()) return;
  ByteView page(data(), kPageSize);
  auto holdsMarker = [&](int32_t position) {
    if (position > kLastMarkerPosition) return false;
    uint32_t value = page.u32(position);
    return value == kRecordMarker || value == kGhostRecordMarker;
  };
  std::vector<int32_t> offsets(slots_.begin(), slots_.end());
  const size_t listed = offsets.size();
  // One flag per page offset: a slot array of thousands of entries is looked up at
  // every position the walk reaches.
  std::vector<bool> listedAt(kPageSize, false);
  for (uint16_t offset : slots_)
    if (offset < kPageSize) listedAt[offset] = true;
  auto isListed = [&](int32_t position) { return position >= 0 && position < kPageSize && listedAt[position]; };
  // Both markers share their rare third byte: memchr finds the candidates.
  auto nextMarker = [&](int32_t from) -> int32_t {
    const uint8_t* bytes = data();
    for (int32_t at = std::max(from, 0); at <= kLastMarkerPosition && !stopRequested();) {
      // The search starts at the marker's third byte and runs through offset 8190. The candidate
      // start is the hit minus 2.
      const void* hit = std::memchr(bytes + at + 2, kMarkerThirdByte, static_cast<size_t>(kLastMarkerPosition - at + 1));
      if (!hit) return -1;
      int32_t candidate = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - bytes) - 2;
      if (holdsMarker(candidate)) return candidate;
      at = candidate + 1;
    }
    return -1;
  };

  int32_t position = kFirstRecordOffset;
  int32_t lastMarker = 0;
  while (!stopRequested()) {
    // When the walk breaks, the search restarts at the failed position; after a clean record it
    // restarts at the record's end.
    int32_t length = CPrimaryRecord::measureRecord(*this, position);
    int32_t searchFrom = position;
    if (length > 0) {
      int32_t next = position + length;
      if (!isListed(position)) offsets.push_back(position);
      // A record reaching offset 8190 has run into the slot array, so the walk stops.
      if (next >= kScanEnd) break;
      if (holdsMarker(next)) {
        position = next;
        continue;
      }
      searchFrom = next;
    }
    // A marker whose record fails to measure would be found again. Example: a marker at 500 fails,
    // so the search resumes at 501.
    if (searchFrom == lastMarker) ++searchFrom;
    int32_t found = nextMarker(searchFrom);
    if (found < 0) break;
    lastMarker = position = found;
  }

  if (listed <= offsets.size()) {
    // Found offsets are appended after the listed ones, so listed slots keep their indices. The
    // raised slot count lets buildRecords and the slot-index check see the found records.
    mutableHeader().slotCount = static_cast<int16_t>(offsets.size());
    slots_.assign(offsets.begin(), offsets.end());
  }
}

}  // namespace orodorev
