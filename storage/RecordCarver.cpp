#include "storage/RecordCarver.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>

#include "storage/ByteView.h"
#include "storage/DatabaseFile.h"
#include "storage/Record.h"

namespace orodorev {
namespace {

constexpr int kFirstRecordOffset = 96;
constexpr int kSlotCountOffset = 22;
constexpr int kFreeDataOffset = 30;
constexpr int kMaxSlots = 4000;
constexpr int kMinRecordLength = 9;  // every record leaves room for a forwarding stub
constexpr int kVersionTagLength = 14;
constexpr int kCompressionInfoOffset = 96;
constexpr int kCompressionInfoLengthOffset = 101;

constexpr uint8_t kStatusCompressed = 0x01;
constexpr uint8_t kStatusNullBitmap = 0x10;
constexpr uint8_t kStatusVariableColumns = 0x20;
constexpr uint8_t kStatusVersionTag = 0x40;
constexpr uint8_t kStatusUnused = 0x80;
constexpr uint16_t kComplexBit = 0x8000;

// Large-value references: a text pointer (16 bytes: u64 timestamp | u32 page | u16 file |
// u16 slot) and a root (u8 type | u8 level | u16 | u32 | u32 | links of 12 bytes:
// u32 end offset | u32 page | u16 file | u16 slot).
constexpr int kTextPointerLength = 16;
constexpr int kRootHeaderLength = 12;
constexpr int kRootLinkLength = 12;
constexpr uint8_t kRowOverflowRoot = 2;
constexpr uint8_t kInRowRoot = 4;
// A forwarded record ends with a complex column pointing back at its stub.
constexpr int kBackPointerLength = 10;
constexpr uint16_t kSparseVectorType = 5;

constexpr int recordTypeOf(int status) { return (status >> 1) & 0x07; }

constexpr bool isDataRecordType(int type) {
  return type == kPrimaryRecordType || type == kForwardedRecordType || type == kGhostDataRecordType;
}

// Status bytes a data record of any shape may start with: a data, forwarded or ghost
// data record with a null bitmap, not compressed. Most free-space bytes fail here.
constexpr std::array<bool, 256> dataRecordStatuses() {
  std::array<bool, 256> allowed{};
  for (int status = 0; status < 256; ++status)
    allowed[static_cast<size_t>(status)] = !(status & (kStatusCompressed | kStatusUnused)) &&
                                           (status & kStatusNullBitmap) && isDataRecordType(recordTypeOf(status));
  return allowed;
}
constexpr std::array<bool, 256> kDataRecordStatus = dataRecordStatuses();

// Where the slot array starts: records never reach into it. A page without a usable
// slot count still keeps the bytes of its first entry.
int32_t slotArrayStart(ByteView page) {
  int32_t count = static_cast<int16_t>(page.u16(kSlotCountOffset));
  if (count <= 0 || count >= kMaxSlots) return kPageSize - 2;
  return std::max(kFirstRecordOffset, kPageSize - 2 * count);
}

// The end of the record a slot entry points at, as far as its own bytes tell.
int32_t liveRecordEnd(const CPage& page, ByteView bytes, int32_t offset, int32_t limit) {
  uint8_t status = bytes.u8(offset);
  int32_t end = offset + kMinRecordLength;
  if (status & kStatusCompressed) {
    CPrimaryRecord record(page, offset, limit - offset);
    if (!record.error && record.cursor > 0) end = offset + record.cursor;
  } else if (recordTypeOf(status) != kForwardingStubType) {
    int32_t cursor = offset + bytes.u16(offset + 2);
    int32_t columns = bytes.u16(cursor);
    cursor += 2;
    if (status & kStatusNullBitmap) cursor += (columns + 7) / 8;
    if (status & kStatusVariableColumns) {
      int32_t count = bytes.u16(cursor);
      cursor += 2 + 2 * count;
      if (count > 0) cursor = std::max(cursor, offset + (bytes.u16(cursor - 2) & 0x7FFF));
    }
    if (status & kStatusVersionTag) cursor += kVersionTagLength;
    end = std::max(end, cursor);
  }
  return std::clamp(end, offset + 1, limit);
}

class ShapeCheck {
 public:
  ShapeCheck(ByteView page, const DatabaseFile* file) : page_(page), file_(file) {}

  // The length of the record at offset when it fits the shape and ends by runEnd;
  // 0 otherwise.
  int32_t fit(int32_t offset, int32_t runEnd, const RecordShape& shape) const {
    uint8_t status = page_.u8(offset);
    int type = recordTypeOf(status);
    int32_t fixedEnd = 4 + shape.fixedLength;
    int32_t cursor = offset + fixedEnd;
    if (cursor + 2 > runEnd || page_.u16(cursor) != shape.columnCount) return 0;
    cursor += 2;
    int32_t bitmapStart = cursor;
    cursor += (shape.columnCount + 7) / 8;
    if (cursor > runEnd) return 0;
    auto isNull = [&](int32_t bit) {
      if (bit <= 0 || bit > shape.columnCount) return false;
      return ((page_.u8(bitmapStart + (bit - 1) / 8) >> ((bit - 1) % 8)) & 1) != 0;
    };
    for (int32_t bit : shape.notNullBits)
      if (isNull(bit)) return 0;
    int32_t end = cursor;
    bool forwarded = type == kForwardedRecordType;
    if (status & kStatusVariableColumns) {
      end = variablePartEnd(offset, cursor, runEnd, shape, forwarded, isNull);
      if (end == 0) return 0;
    } else if (forwarded) {
      return 0;
    }
    if (status & kStatusVersionTag) end += kVersionTagLength;
    return end <= runEnd ? end - offset : 0;
  }

 private:
  // Where the variable part ends, or 0 when it does not fit the shape.
  template <typename IsNull>
  int32_t variablePartEnd(int32_t offset, int32_t cursor, int32_t runEnd, const RecordShape& shape, bool forwarded,
                          IsNull isNull) const {
    if (cursor + 2 > runEnd) return 0;
    int32_t count = page_.u16(cursor);
    cursor += 2;
    size_t allowed = shape.variableColumns.size() + (forwarded ? 1 : 0);
    if (count == 0 || static_cast<size_t>(count) > allowed || cursor + 2 * count > runEnd) return 0;
    int32_t previous = cursor + 2 * count - offset;
    for (int32_t k = 0; k < count; ++k) {
      uint16_t raw = page_.u16(cursor + 2 * k);
      int32_t end = raw & 0x7FFF;
      bool complex = raw & kComplexBit;
      if (end < previous || offset + end > runEnd) return 0;
      int32_t length = end - previous;
      int32_t start = offset + previous;
      if (static_cast<size_t>(k) < shape.variableColumns.size()) {
        const VariableColumnShape& column = shape.variableColumns[static_cast<size_t>(k)];
        if (isNull(column.nullBit) && length != 0) return 0;
        if (!valueFits(column, start, length, complex, shape.rowOverflow)) return 0;
      } else if (!complex || length != kBackPointerLength) {
        return 0;
      }
      previous = end;
    }
    return offset + previous;
  }

  bool valueFits(const VariableColumnShape& column, int32_t start, int32_t length, bool complex,
                 bool rowOverflow) const {
    if (complex) {
      if (column.sparseColumnSet) return length >= 4 && page_.u16(start) == kSparseVectorType;
      if (column.largeValue && length == kTextPointerLength) return saneTextPointer(start);
      return saneRoot(start, length, column.largeValue, rowOverflow);
    }
    // Without the complex bit, a large value's text pointer is stored as a plain value.
    if (column.largeValue && length == kTextPointerLength && saneTextPointer(start)) return true;
    if (column.maxLength > 0 && length > column.maxLength) return false;
    if (length > kMaxRecordSize) return false;
    return !column.unicode || length % 2 == 0;
  }

  bool saneTextPointer(int32_t start) const {
    return sanePageAddress(page_.u16(start + 12), page_.u32(start + 8), page_.u16(start + 14));
  }

  bool saneRoot(int32_t start, int32_t length, bool largeValue, bool rowOverflow) const {
    int32_t links = (length - kRootHeaderLength) / kRootLinkLength;
    if (links < 1 || kRootHeaderLength + links * kRootLinkLength != length) return false;
    uint8_t type = page_.u8(start);
    bool allowed = (type == kRowOverflowRoot && (rowOverflow || largeValue)) || (type == kInRowRoot && largeValue);
    if (!allowed) return false;
    uint32_t previousEnd = 0;
    for (int32_t k = 0; k < links; ++k) {
      int32_t link = start + kRootHeaderLength + k * kRootLinkLength;
      uint32_t end = page_.u32(link);
      if (end <= previousEnd) return false;
      if (!sanePageAddress(page_.u16(link + 8), page_.u32(link + 4), page_.u16(link + 10))) return false;
      previousEnd = end;
    }
    return true;
  }

  bool sanePageAddress(uint16_t fileId, uint32_t pageNumber, uint16_t slot) const {
    if (fileId < 1 || fileId > 0x7FFF || pageNumber < 1 || slot >= kMaxSlots) return false;
    if (!file_) return true;
    int64_t pages = file_->extentCountOf(fileId) * 8;
    return pages == 0 || static_cast<int64_t>(pageNumber) < pages;
  }

  ByteView page_;
  const DatabaseFile* file_;
};

struct Candidate {
  int32_t start = 0;
  int32_t end = 0;
  int32_t shapeIndex = 0;
};

// The set of non-overlapping candidates that covers the most bytes (weighted interval
// scheduling over candidates ordered by their end).
std::vector<Candidate> bestCover(std::vector<Candidate> candidates) {
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.end != b.end ? a.end < b.end : a.start < b.start;
  });
  // best[i]: the most bytes the first i candidates cover; before[i]: how many
  // candidates end by the start of candidate i.
  std::vector<int64_t> best{0};
  std::vector<size_t> before;
  for (size_t i = 0; i < candidates.size(); ++i) {
    auto firstAfter = std::upper_bound(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(i),
                                       candidates[i].start, [](int32_t start, const Candidate& c) { return start < c.end; });
    before.push_back(static_cast<size_t>(firstAfter - candidates.begin()));
    int64_t taken = best[before.back()] + (candidates[i].end - candidates[i].start);
    best.push_back(std::max(best.back(), taken));
  }
  std::vector<Candidate> chosen;
  for (size_t i = candidates.size(); i > 0;) {
    if (best[i] == best[i - 1]) {
      --i;
      continue;
    }
    chosen.push_back(candidates[i - 1]);
    i = before[i - 1];
  }
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace

std::vector<CarvedRecord> carvePage(const CPage& page, const std::vector<RecordShape>& shapes) {
  ByteView bytes(page.data(), kPageSize);
  int32_t limit = slotArrayStart(bytes);

  // Bytes that slot entries (and the compression information of a compressed page) cover.
  std::array<bool, kPageSize> covered{};
  if (page.header().typeFlagBits & kCompressedPageFlag) {
    int32_t end = std::min<int32_t>(limit, kCompressionInfoOffset + bytes.u16(kCompressionInfoLengthOffset));
    std::fill(covered.begin() + kCompressionInfoOffset, covered.begin() + std::max(end, kCompressionInfoOffset), true);
  }
  int32_t slotCount = static_cast<int16_t>(bytes.u16(kSlotCountOffset));
  for (int32_t j = 0; j < std::min(slotCount, kMaxSlots); ++j) {
    int32_t offset = bytes.u16(kPageSize - 2 - 2 * j);
    if (offset < kFirstRecordOffset || offset >= limit) continue;
    int32_t end = liveRecordEnd(page, bytes, offset, limit);
    std::fill(covered.begin() + offset, covered.begin() + end, true);
  }

  std::map<int32_t, std::vector<int32_t>> shapesByFixedEnd;
  std::bitset<kPageSize> fixedEnds;
  for (size_t k = 0; k < shapes.size() && k < kMaxRecordShapes; ++k) {
    if (shapes[k].fixedLength < 0 || shapes[k].fixedLength >= kMaxRecordSize || shapes[k].columnCount <= 0) continue;
    shapesByFixedEnd[4 + shapes[k].fixedLength].push_back(static_cast<int32_t>(k));
    fixedEnds.set(static_cast<size_t>(4 + shapes[k].fixedLength));
  }

  ShapeCheck check(bytes, page.file());
  std::vector<Candidate> candidates;
  int32_t runEnd = limit;
  for (int32_t p = limit - 1; p >= kFirstRecordOffset; --p) {
    if (covered[static_cast<size_t>(p)]) {
      runEnd = p;
      continue;
    }
    if (!kDataRecordStatus[bytes.u8(p)] || bytes.u8(p + 1) != 0) continue;
    uint16_t fixedEnd = bytes.u16(p + 2);
    if (fixedEnd >= kPageSize || !fixedEnds.test(fixedEnd)) continue;
    for (int32_t index : shapesByFixedEnd[fixedEnd]) {
      int32_t length = check.fit(p, runEnd, shapes[static_cast<size_t>(index)]);
      if (length > 0) candidates.push_back({p, p + length, index});
    }
  }

  std::vector<CarvedRecord> records;
  for (const Candidate& c : bestCover(std::move(candidates))) {
    uint8_t status = bytes.u8(c.start);
    int type = recordTypeOf(status);
    records.push_back({c.start, c.end - c.start, c.shapeIndex, type == kGhostDataRecordType,
                       type == kForwardedRecordType});
  }
  return records;
}

std::vector<bool> misshapenRecords(const CPage& page, const std::vector<RecordShape>& shapes) {
  ByteView bytes(page.data(), kPageSize);
  int32_t limit = slotArrayStart(bytes);
  int32_t freeData = static_cast<int16_t>(bytes.u16(kFreeDataOffset));
  if (freeData >= kFirstRecordOffset && freeData < limit) limit = freeData;
  int32_t slotCount = std::clamp<int32_t>(static_cast<int16_t>(bytes.u16(kSlotCountOffset)), 0, kMaxSlots);
  std::vector<bool> misshapen(static_cast<size_t>(slotCount), false);
  if (shapes.empty()) return misshapen;
  std::vector<int32_t> starts;
  for (int32_t j = 0; j < slotCount; ++j) starts.push_back(bytes.u16(kPageSize - 2 - 2 * j));
  std::vector<int32_t> ordered = starts;
  std::sort(ordered.begin(), ordered.end());
  ShapeCheck check(bytes, page.file());
  bool anyFits = false;
  for (int32_t j = 0; j < slotCount; ++j) {
    int32_t offset = starts[static_cast<size_t>(j)];
    if (offset < kFirstRecordOffset || offset >= limit) continue;
    uint8_t status = bytes.u8(offset);
    int type = recordTypeOf(status);
    // Deleted records are shown for what they are, ghosts; they do not cast doubt on the
    // page's live ones.
    if ((status & kStatusCompressed) || type == kForwardingStubType || type == kGhostDataRecordType ||
        type == kGhostVersionRecordType)
      continue;
    auto next = std::upper_bound(ordered.begin(), ordered.end(), offset);
    int32_t room = next != ordered.end() ? std::min(*next, limit) : limit;
    bool fits = false;
    for (const RecordShape& shape : shapes) {
      fits = bytes.u16(offset + 2) == 4 + shape.fixedLength && check.fit(offset, room, shape) > 0;
      if (fits) break;
    }
    misshapen[static_cast<size_t>(j)] = !fits;
    anyFits = anyFits || fits;
  }
  // Shapes no record of the page fits are more likely wrong than every record damaged:
  // a catalog that describes the table otherwise than its pages refuses nothing.
  if (!anyFits) misshapen.assign(misshapen.size(), false);
  return misshapen;
}

}  // namespace orodorev
