/*
 * Parses one record of a page into a CPrimaryRecord through RecordParser, in one of three modes:
 * full, length only, or anchor, which always takes the compressed path. The parser decodes the
 * status byte, then reads either the plain layout (fixed data, column count, null bitmap,
 * variable-column end offsets) or the compressed one (descriptor codes, short data, long data
 * offsets). Every piece is taken with the piecesInPlace flag. A forwarding stub is followed to the
 * page it names, and parsing goes on over a copy of the forwarded record, with a thread-local
 * depth capping chains of stubs.
 */
#include "storage/Record.h"

#include "app/DecodeOptions.h"
#include "storage/DatabaseFile.h"
#include "storage/RecordPage.h"

namespace orodorev {
namespace {

enum class ParseMode { Full, LengthOnly, Anchor };

constexpr int kMaxPageType = 17;
constexpr int kMaxForwardingDepth = 4;
constexpr int kSparseVectorType = 5;
constexpr int kSparseVectorOffsetOfIds = 4;

// Stubs are followed through a fresh page; a chain of stubs must end.
thread_local int forwardingDepth = 0;

struct ForwardingScope {
  ForwardingScope() { ++forwardingDepth; }
  ~ForwardingScope() { --forwardingDepth; }
};

bool isAcceptedType(int32_t type) {
  return type == kPrimaryRecordType || type == kForwardedRecordType ||
         type == kForwardingStubType || (type == kGhostDataRecordType && decodeOptions().showDeleted);
}

int bitmapBytes(int columns) { return (columns + 7) / 8; }

}  // namespace

class RecordParser {
 public:
  RecordParser(CPrimaryRecord& record, ByteView bytes, const CPage* page, ParseMode mode)
      : r_(record), bytes_(bytes), page_(page), mode_(mode) {}

  void keepCopy(bool keep) { keepCopy_ = keep; }
  void piecesInPlace(bool inPlace) { piecesInPlace_ = inPlace; }

  // Returns the record's total length for the length-only parse, else 0.
  int32_t run(int32_t maxLength) {
    // maxLength bounds the reads that follow. A return of -1 marks a failed start or a record that
    // length-only mode cannot measure: a compressed record or a stub.
    r_.maxLength = maxLength;
    if (!commonStart()) return -1;
    // Anchor mode parses as compressed whatever the status bit says; full mode does so only for
    // compressed records.
    if (mode_ == ParseMode::Anchor || (mode_ == ParseMode::Full && r_.isCompressed)) {
      parseCompressed();
      return 0;
    }
    if (mode_ == ParseMode::LengthOnly && r_.isCompressed) return -1;
    if (r_.recordType == kForwardingStubType) {
      if (mode_ == ParseMode::LengthOnly) {
        r_.error = true;
        return -1;
      }
      if (!followStub()) {
        r_.fixedLength = kStubUnreachable;
        return 0;
      }
    }
    parsePlain();
    if (mode_ != ParseMode::LengthOnly) return 0;
    // A length is given only for a plain record whose column count is in range, and is the cursor
    // after its last variable value.
    bool measurable = r_.columnCount > 0 && r_.columnCount < kMaxColumns &&
                      r_.recordType != kIndexRecordType;
    return measurable ? r_.cursor : -1;
  }

 private:
  bool commonStart() {
    // A negative page number or a page type above kMaxPageType makes the record an error before
    // its status is read.
    if (page_ && (page_->header().thisPage.pageNumber < 0 || page_->header().pageType > kMaxPageType)) {
      r_.error = true;
      return false;
    }
    decodeStatus(bytes_.u8(0));
    if (!isAcceptedType(r_.recordType)) {
      r_.error = true;
      return false;
    }
    return true;
  }

  void decodeStatus(uint8_t status) {
    r_.isCompressed = status & 0x01;
    r_.recordType = (status >> 1) & 0x07;
    r_.hasNullBitmap = status & 0x10;
    r_.hasVarColumns = status & 0x20;
    // Types 5 and above are ghosts, but they are marked as ghosts only while deleted rows are
    // hidden.
    r_.ghost = r_.recordType >= 5 && !decodeOptions().showDeleted;
  }

  // Continues with a copy of the forwarded record in place of the stub's bytes.
  bool followStub() {
    // At kMaxForwardingDepth a stub is not followed. The scope below holds the depth up while the
    // forwarded page is built, so a stub met there sees one level more.
    if (!page_ || !page_->file() || forwardingDepth >= kMaxForwardingDepth) return false;
    // The stub holds the target page number as i32 at 1, its file id as i16 at 5 and the slot as
    // i16 at 7: nine bytes with the status byte.
    PageId target{bytes_.i16(5), bytes_.i32(1)};
    int16_t slot = bytes_.i16(7);
    auto buffer = page_->file()->readPage(target);
    if (!buffer || slot < 0) return false;
    {
      ForwardingScope scope;
      PrimaryRecordPage forwardedPage(std::move(*buffer), page_->file(), slot);
      noteBorrowedPageFaults(forwardedPage.faults() | placeFaults(forwardedPage.data(), target));
      const CPrimaryRecord* forwarded = forwardedPage.record(0);
      if (!forwarded || !forwarded->recordCopy || forwarded->recordCopy->empty()) return false;
      // The record's copy is taken into forwardedBytes_ before the forwarded page is destroyed at
      // the end of this block.
      forwardedBytes_ = *forwarded->recordCopy;
    }
    bytes_ = ByteView(forwardedBytes_.data(), static_cast<int64_t>(forwardedBytes_.size()));
    // These bytes go when the parse ends: the record keeps copies of its pieces.
    piecesInPlace_ = false;
    // The forwarded record may be longer than the room the stub had on its page.
    r_.maxLength = static_cast<int32_t>(forwardedBytes_.size());
    decodeStatus(bytes_.u8(0));
    // The decoded status comes from the forwarded record, but the record keeps the stub type.
    r_.recordType = kForwardingStubType;
    return true;
  }

  void parsePlain() {
    // The u16 at 2 ends the fixed data, counted from the record start. E.g. 20 gives 16 bytes of
    // fixed data and the column count at 20; if the fixed data is rejected, the count is read at
    // 4.
    r_.cursor = 4;
    int32_t fixedEnd = bytes_.u16(2);
    r_.fixedLength = static_cast<int16_t>(fixedEnd - 4);
    bool fixedTaken = false;
    if (r_.fixedLength > 0 && r_.fixedLength < kMaxRecordSize && r_.recordType != kIndexRecordType &&
        r_.fixedLength <= r_.maxLength && bytes_.holds(4, r_.fixedLength)) {
      if (mode_ == ParseMode::Full) r_.fixedData = bytes_.piece(4, r_.fixedLength, piecesInPlace_);
      r_.cursor = fixedEnd;
      fixedTaken = true;
    }
    if (r_.recordType == kIndexRecordType) return;
    r_.columnCount = bytes_.i16(r_.cursor);
    if (r_.columnCount <= 0 || r_.columnCount >= kMaxColumns) return;
    r_.cursor += 2;
    if (r_.hasNullBitmap) readNullBitmap();
    // A variable-column count is read only after fixed data or a null bitmap; otherwise every
    // column is taken as variable.
    if (r_.hasVarColumns) readVarColumns(fixedTaken || r_.hasNullBitmap);
    if (mode_ == ParseMode::Full && keepCopy_ && r_.cursor > 0 && r_.cursor <= r_.maxLength)
      r_.recordCopy = bytes_.copy(0, r_.cursor);
  }

  void readNullBitmap() {
    int length = bitmapBytes(r_.columnCount);
    r_.nullBitmap = bytes_.piece(r_.cursor, length, piecesInPlace_);
    r_.cursor += length;
  }

  void readVarColumns(bool countIsStored) {
    r_.varColumns.clear();
    if (!countIsStored) {
      r_.varColumnCount = static_cast<uint16_t>(r_.columnCount);
    } else if (r_.cursor + 2 <= r_.maxLength) {
      r_.varColumnCount = bytes_.u16(r_.cursor);
      r_.cursor += 2;
    }
    // More variable columns than columns resets the cursor to 0, so a length-only parse returns 0.
    if (r_.columnCount < r_.varColumnCount) {
      r_.varColumnCount = 0;
      r_.cursor = 0;
      return;
    }
    if (r_.varColumnCount == 0 || r_.varColumnCount >= kMaxColumns) return;
    r_.varColumns.reserve(r_.varColumnCount);
    int32_t endOffsets = r_.cursor;
    int32_t start = endOffsets + 2 * r_.varColumnCount;
    // Values follow the offset array back to back. E.g. 2 columns with the array at 10: values
    // start at 14, and ends 20 and 26 give two 6-byte values and a cursor of 26. Bit 15 of each
    // end flags a complex value.
    for (int k = 0; k < r_.varColumnCount; ++k) {
      int32_t at = endOffsets + 2 * k;
      uint16_t endOffset = at + 2 <= r_.maxLength ? bytes_.u16(at) : 0;
      start = appendVarColumn(start, endOffset & 0x7FFF, static_cast<uint8_t>(endOffset >> 15));
    }
    r_.cursor = start;
  }

  // Returns where the next value starts.
  int32_t appendVarColumn(int32_t start, int32_t end, uint8_t complex) {
    VarColumn& column = r_.varColumns.emplace_back();
    column.complex = complex;
    bool usable = end >= start && end <= r_.maxLength && end < kPageSize && end != start &&
                  start > 0 && start <= kPageSize - 1 && bytes_.holds(start, end - start);
    // An unusable value still gets an entry with its length but no data, and the next value is
    // measured from the same start.
    if (!usable) {
      column.length = end >= start ? end - start : 0;
      return start;
    }
    column.length = end - start;
    column.data = bytes_.piece(start, column.length, piecesInPlace_);
    // A complex value of exactly 16 bytes is never read as a sparse vector.
    if (complex && column.length != 16 && sparseType(*column.data) == kSparseVectorType)
      r_.sparseVector = parseSparseVector(*column.data);
    return end;
  }

  static int sparseType(const RecordBytes& value) {
    ByteView view(value.data(), static_cast<int64_t>(value.size()));
    return view.u8(0) != 0 ? view.u8(0) : view.u16(0);
  }

  // 0 u16 type | 2 u16 n | 4 n u16 column ids | n u16 end offsets | values
  static SparseVector parseSparseVector(const RecordBytes& value) {
    ByteView view(value.data(), static_cast<int64_t>(value.size()));
    SparseVector vector;
    int32_t length = static_cast<int32_t>(value.size());
    int32_t n = view.u16(2);
    vector.count = static_cast<uint16_t>(n);
    int32_t idsEnd = kSparseVectorOffsetOfIds + 2 * n;
    int32_t valuesStart = kSparseVectorOffsetOfIds + 4 * n;
    // Ids end at 4 + 2n and values start at 4 + 4n: n = 3 puts ids at 4..9, end offsets at 10..15
    // and values from 16.
    if (idsEnd >= kPageSize || valuesStart >= kPageSize || length <= 4 || idsEnd >= length)
      return vector;
    int32_t begin = valuesStart;
    for (int k = 0; k < n; ++k) {
      VarColumn column;
      column.columnId = view.u16(kSparseVectorOffsetOfIds + 2 * k);
      int32_t end = view.u16(idsEnd + 2 * k);
      // A value outside these bounds keeps its length but no data, and the next one still starts
      // at this end offset.
      if (begin < end && end - begin <= kMaxRecordSize && begin <= kMaxRecordSize - 1 && end <= length)
        column.data = view.piece(begin, end - begin, false);
      column.length = end - begin;
      vector.columns.push_back(std::move(column));
      begin = end;
    }
    return vector;
  }

  void parseCompressed() {
    r_.varColumnCount = 0;
    uint8_t countByte = bytes_.u8(1);
    // Bit 7 of byte 1 selects a two-byte column count at 1; otherwise byte 1 is the count. The
    // 4-bit descriptor codes follow, low nibble first.
    int32_t arrayStart = (countByte & 0x80) ? 3 : 2;
    int32_t n = (countByte & 0x80) ? bytes_.u16(1) : countByte;
    if (n < 1 || n > kMaxColumns) {
      r_.error = true;
      return;
    }
    readDescriptorCodes(arrayStart, n);
    r_.columnCount = static_cast<int16_t>(n);
    // One byte per 30 columns after the first is skipped after the codes. E.g. 31 columns with a
    // one-byte count: 16 code bytes plus 1 put short data at 2 + 17 = 19.
    int32_t skipped = (n - 1) / 30;
    r_.cursor = arrayStart + (n + 1) / 2 + skipped;

    int32_t shortBytes = 0;
    int longValues = 0;
    for (int32_t code : r_.descriptorCodes) {
      // Codes 2 to 9 add code - 1 short bytes, kCodeOneByte adds one, and each kCodeLong counts a
      // value in the long data.
      if (code >= 2 && code <= 9) shortBytes += code - 1;
      if (code == kCodeOneByte) shortBytes += 1;
      if (code == kCodeLong) ++longValues;
    }
    r_.varColumnCount = static_cast<uint16_t>(longValues);
    r_.fixedLength = static_cast<int16_t>(shortBytes);
    r_.shortDataSize = static_cast<uint16_t>(shortBytes + skipped);
    if (r_.recordType == kIndexRecordType) return;
    if (shortBytes > 0 && shortBytes < kMaxRecordSize && shortBytes <= r_.maxLength &&
        r_.cursor + shortBytes < kMaxRecordSize && r_.cursor + shortBytes <= r_.maxLength &&
        bytes_.holds(r_.cursor, shortBytes)) {
      r_.fixedData = bytes_.piece(r_.cursor, shortBytes, piecesInPlace_);
      r_.cursor += shortBytes;
    }
    if (r_.hasNullBitmap) readNullBitmap();
    if (r_.hasVarColumns) readLongData();
  }

  void readDescriptorCodes(int32_t arrayStart, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      int32_t position = arrayStart + k / 2;
      // Codes past maxLength are dropped, so descriptorCodes may hold fewer than n.
      if (position >= r_.maxLength) break;
      uint8_t pair = bytes_.u8(position);
      r_.descriptorCodes.push_back(k % 2 == 0 ? (pair & 0x0F) : (pair >> 4));
    }
  }

  // header byte | [u16 m | m u16 ends (bit 15 = complex)] | skipped | values
  void readLongData() {
    r_.varColumns.clear();
    int32_t at = r_.cursor;
    r_.longDataStart = at;
    if (at < r_.maxLength) {
      at = readLongOffsets(at);
      r_.varColumnCount = static_cast<uint16_t>(r_.longOffsets.size());
      // The skipped bytes come again after the long offsets, before the values.
      at += (r_.columnCount - 1) / 30;
      if (r_.varColumnCount > 0 && r_.varColumnCount < kMaxColumns) at = readLongValues(at);
    }
    r_.cursor = at;
  }

  int32_t readLongOffsets(int32_t at) {
    // Without bit 0 of the header byte, or without room for the count, there is no offset array
    // and only the header byte is passed over.
    if (!(bytes_.u8(at) & 0x01) || at + 1 >= r_.maxLength - 2) return at + 1;
    int32_t m = bytes_.u16(at + 1);
    if (m <= 0 || m > r_.columnCount) return at + 1;
    for (int32_t k = 0; k < m; ++k) {
      int32_t position = at + 3 + 2 * k;
      if (position + 2 > r_.maxLength) break;
      uint16_t value = bytes_.u16(position);
      r_.longOffsets.push_back({value & 0x7FFF, static_cast<uint8_t>(value >> 15)});
    }
    // The cursor moves past all m offsets even when some lay beyond maxLength and were not read.
    return at + 3 + 2 * m;
  }

  int32_t readLongValues(int32_t at) {
    int32_t previousEnd = 0;
    for (const LongOffset& offset : r_.longOffsets) {
      // Offsets are cumulative ends within the long values: ends 5 and 12 give lengths 5 and 7. A
      // zero or negative length adds no column.
      int32_t length = offset.end - previousEnd;
      if (length <= 0) continue;
      // An impossible length adds an empty column and leaves previousEnd, so the next length is
      // measured from the same point.
      if (length >= r_.maxLength || length > kPageSize - 1 || previousEnd > kPageSize - 1) {
        r_.varColumns.emplace_back();
        continue;
      }
      // A value that does not fit adds nothing and moves neither at nor previousEnd, so the next
      // length includes its bytes.
      if (at + length < kPageSize && at + length <= r_.maxLength && bytes_.holds(at, length)) {
        VarColumn column;
        column.data = bytes_.piece(at, length, piecesInPlace_);
        column.length = length;
        column.complex = offset.complex;
        r_.varColumns.push_back(std::move(column));
        at += length;
        previousEnd = offset.end;
      }
    }
    return at;
  }

  CPrimaryRecord& r_;
  ByteView bytes_;
  const CPage* page_;
  ParseMode mode_;
  bool keepCopy_ = true;
  bool piecesInPlace_ = false;
  std::vector<uint8_t> forwardedBytes_;
};

namespace {

ByteView recordBytes(const CPage& page, int32_t offset) {
  // An offset outside the page gives an empty view.
  if (offset < 0 || offset >= kPageSize) return {};
  return ByteView(page.data() + offset, kPageSize - offset);
}

}  // namespace

CPrimaryRecord::CPrimaryRecord(const CPage& page, int32_t offset, int32_t maxLength, bool keepCopy,
                               RecordPieces pieces) {
  RecordParser parser(*this, recordBytes(page, offset), &page, ParseMode::Full);
  parser.keepCopy(keepCopy);
  parser.piecesInPlace(pieces == RecordPieces::InPage);
  parser.run(maxLength);
}

CPrimaryRecord CPrimaryRecord::anchorRecord(const CPage& page, int32_t offset, int32_t maxLength) {
  CPrimaryRecord record;
  RecordParser(record, recordBytes(page, offset), &page, ParseMode::Anchor).run(maxLength);
  return record;
}

int32_t CPrimaryRecord::measureRecord(const CPage& page, int32_t offset) {
  CPrimaryRecord record;
  // The limit is kMaxRecordSize; only the view, which runs to the page end, bounds the reads.
  return RecordParser(record, recordBytes(page, offset), &page, ParseMode::LengthOnly)
      .run(kMaxRecordSize);
}

}  // namespace orodorev
