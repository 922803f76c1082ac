/*
 * Reads the records of one data page into Rows of value texts, one per column descriptor, through
 * a rowset reader that follows the physical layout and a legacy reader that uses catalog offsets;
 * module-text reading reuses the rowset reader or has its own. Each reader makes a RecordReader
 * whose RecordCursor carries the fixed-data position, the variable-column counter, the columns
 * processed and the bit cursor, so columns must be read in descriptor order. eachRecord skips
 * unusable or refused records and stamps each row with its origin and faults. The legacy readers
 * fill descriptors, then move texts out with Row::takeValues.
 */
#include "rows/RowReader.h"

#include <algorithm>

#include "app/ApplicationState.h"
#include "app/DecodeOptions.h"
#include "rows/AfterReturn.h"
#include "rows/CompressedRecord.h"
#include "rows/LargeValues.h"
#include "rows/ValueRendering.h"

namespace orodorev {
namespace {

constexpr const char* kNull = "NULL";
constexpr const char* kBinaryPlaceholder = "<BINARY DATA>";
constexpr const char* kBigBinaryPlaceholder = "<BIG BINARY DATA>";
// A large-value entry of exactly this length whose first byte is zero is read by largeValue as a
// text pointer.
constexpr int kTextPointerSize = 16;
// largeValue compares these against the type it reads from the first bytes of a complex variable
// column.
constexpr int kRowOverflowRoot = 2;
constexpr int kInRowRoot = 4;
// readModuleLegacyRows skips records of this type.
constexpr int32_t kBlobFragmentType = 4;

// Module kinds never set the large-value collation and never give placeholders; Legacy changes how
// xml in-row roots are shown.
enum class ReaderKind { Rowset, Legacy, ModuleRowset, ModuleLegacy };

// Bits count from the low bit of each byte: bit 10 is bit 2 of byte 1. A missing bitmap, a
// negative bit or a bit past the bitmap's end reads as clear, so the value counts as present.
bool bitSet(const std::optional<RecordBytes>& bitmap, int64_t bit) {
  if (!bitmap || bit < 0) return false;
  size_t byte = static_cast<size_t>(bit / 8);
  return byte < bitmap->size() && (((*bitmap)[byte] >> (bit % 8)) & 1);
}

// Image values are prefixed too, because flagsFor turns their span kind into kVarBinary.
bool isBinaryKind(int32_t kind) { return kind == kVarBinary || kind == kClrType; }

template <typename Value>
void setNull(Value& value) {
  value.valueText = kNull;
  value.valueIsNull = true;
  value.unreadable = false;
}

// Only for descriptors: the legacy readers keep each record's values in the working descriptors
// until Row::takeValues moves them out.
void setValue(ColumnDescriptor& column, std::string text) {
  column.valueText = std::move(text);
  column.valueIsNull = false;
  column.unreadable = false;
}

template <typename Value>
void setUnreadable(Value& value) {
  value.valueText = kUnreadableText;
  value.valueIsNull = false;
  value.unreadable = true;
}

// Records past the listed slot count were found in the page's bytes and are carved whatever their
// type: with 5 listed slots, index 5 is carved.
RowOrigin originOf(const PrimaryRecordPage& page, size_t index, const CPrimaryRecord& record) {
  if (index >= page.listedSlotCount()) return RowOrigin::Carved;
  return record.recordType == kGhostDataRecordType ? RowOrigin::Ghost : RowOrigin::Live;
}

// The reading position and counters of one record.
struct RecordCursor {
  // Byte position in the record's fixed data where the next value is read when no leaf offset
  // places it.
  int32_t fixedPosition = 0;
  // Index of the next variable column when the descriptor gives none.
  int32_t varCounter = 0;
  // Columns handled so far; the legacy readers use it as the null-bitmap bit of a column without a
  // usable null bit.
  int32_t processed = 0;
  // Shared by consecutive bit columns; the rowset reader resets it for each bit column of an
  // expanded compressed record.
  BitCursor bits;
};

// Holds a reference to the record, so it must not outlive it; its cursor advances as values are
// read, so calls must follow the column order.
class RecordReader {
 public:
  RecordReader(const CPrimaryRecord& record, const DatabaseFile* file, ReaderKind reader)
      : r_(record), file_(file), reader_(reader) {}

  // The value text of one column, or nothing when the value is stored as NULL.
  std::optional<std::string> variableValue(const ColumnDescriptor& column, ValueSpan& span, int32_t index) {
    // An index outside the record's variable columns, or a column with no data, gives empty text,
    // not NULL.
    if (index < 0 || index >= static_cast<int32_t>(r_.varColumns.size())) return std::string();
    const VarColumn& value = r_.varColumns[static_cast<size_t>(index)];
    LobFlags flags = flagsFor(column.kind, span);
    // Complex columns hold a text pointer or a root, which largeValue follows.
    if (value.complex) return largeValue(column, value, flags);
    if (!value.data) return std::string();
    const uint8_t* data = value.data->data();
    // sql_variant values get the full stored length and skip the span set below.
    if (column.kind == kSqlVariant) return renderVariantValue(value.length, span, data, column);
    // The span's length is 16-bit, so it is clamped while available keeps the full length: a
    // 40000-byte value gets length 32767 and available 40000.
    span.length = static_cast<int16_t>(std::min<int32_t>(value.length, INT16_MAX));
    span.available = value.length;
    return renderValue(span, data, column);
  }

  // expandedAt: where an expanded compressed record put the value, when known.
  std::string fixedValue(const ColumnDescriptor& column, ValueSpan& span, int32_t leafOffset,
                         int32_t expandedAt = -1) {
    std::string text;
    setFixedValue(text, column, span, leafOffset, expandedAt);
    return text;
  }

  // The same, written into `out` in place of what it held.
  void setFixedValue(std::string& out, const ColumnDescriptor& column, ValueSpan& span, int32_t leafOffset,
                     int32_t expandedAt = -1) {
    // A record with no fixed part still moves the cursor by the column's fixed size, so later
    // columns placed by the cursor stay aligned; the value comes out empty.
    if (!r_.fixedData) {
      cursor_.fixedPosition += span.fixedSize;
      return out.clear();
    }
    // Positions are checked against the smaller of the stated fixed length and the bytes actually
    // held.
    int32_t fixedLength = std::min<int32_t>(r_.fixedLength, static_cast<int32_t>(r_.fixedData->size()));
    // An expanded compressed record lays its values out column after column in their
    // stored order; the leaf offsets describe the uncompressed record and do not apply.
    bool expanded = !r_.columnStates.empty();
    // Leaf offsets are four more than positions in the fixed data: leaf offset 4 is position 0.
    int32_t at = leafOffset - 4;
    // In an expanded record a known in-range position wins and resyncs the cursor to it.
    if (expanded && expandedAt >= 0 && expandedAt < fixedLength) {
      at = expandedAt;
      cursor_.fixedPosition = expandedAt;
    } else if (expanded || at < 0 || at >= fixedLength) {
      at = cursor_.fixedPosition;
      if (at < 0 || at >= fixedLength) return out.clear();
    }
    // The advance needs span.consumed, known only once the value is rendered, so it is deferred
    // through AfterReturn and applies on every path past this line.
    AfterReturn advance([this, &span] { cursor_.fixedPosition += span.consumed; });
    span.available = fixedLength - at;
    setRenderedValue(out, span, r_.fixedData->data() + at, column);
  }

  // The caller has already checked `at`; the cursor is not moved here, each caller advances it.
  std::string renderAt(const ColumnDescriptor& column, ValueSpan& span, int32_t at, int32_t fixedLength) {
    span.available = fixedLength - at;
    return renderValue(span, r_.fixedData->data() + at, column);
  }

  RecordCursor& cursor() { return cursor_; }

 private:
  // The span kind of an image column changes too, so applyBinaryPrefix later gives it a 0x prefix.
  LobFlags flagsFor(int32_t kind, ValueSpan& span) {
    LobFlags flags;
    if (kind == kVarBinary || kind == kClrType) flags.binary = true;
    if (kind == kImage) {
      span.kind = kVarBinary;
      flags.binary = true;
    }
    flags.variant = kind == kSqlVariant;
    flags.unicode = kind == kNVarChar || kind == kNText;
    return flags;
  }

  bool isModuleReader() const { return reader_ == ReaderKind::ModuleRowset || reader_ == ReaderKind::ModuleLegacy; }
  // Placeholders replace large binary values only for the table readers, and only when the decode
  // options ask for them.
  bool placeholders() const { return !isModuleReader() && decodeOptions().largeValuePlaceholders; }

  // A 16-byte entry starting with zero is a text pointer; otherwise the first byte, or when it is
  // zero the first two bytes read little-endian, give the root type, and any other type yields
  // empty text.
  std::optional<std::string> largeValue(const ColumnDescriptor& column, const VarColumn& value, LobFlags flags) {
    if (!value.data || !file_) return std::string();
    const RecordBytes& bytes = *value.data;
    bool xml = column.kind == kXml;
    if (value.length == kTextPointerSize && bytes[0] == 0) {
      if (!isModuleReader()) setLargeValueCollation(column.collationId);
      if (xml) return textPointerXml(*file_, bytes);
      if (placeholders()) return kBinaryPlaceholder;
      return textPointerValue(*file_, bytes, flags);
    }
    int32_t type = bytes[0] != 0 ? bytes[0] : (bytes.size() >= 2 ? bytes[0] | (bytes[1] << 8) : 0);
    // Row-overflow roots are always read, never replaced by a placeholder.
    if (type == kRowOverflowRoot) return xml ? rootPointerXml(*file_, bytes) : rootPointerValue(*file_, bytes, flags);
    if (type == kInRowRoot) {
      // With placeholders on, the legacy reader shows an xml in-row root as the big-binary
      // placeholder; the other readers render it as xml.
      bool legacyPlaceholder = reader_ == ReaderKind::Legacy && decodeOptions().largeValuePlaceholders;
      if (xml && !legacyPlaceholder) return rootPointerXml(*file_, bytes);
      if (placeholders()) return kBigBinaryPlaceholder;
      return rootPointerValue(*file_, bytes, flags);
    }
    return std::string();
  }

  const CPrimaryRecord& r_;
  // May be null; then complex columns come out empty.
  const DatabaseFile* file_;
  ReaderKind reader_;
  RecordCursor cursor_;
};

// A sparse column's value from the record's sparse vector; NULL when it is not there.
std::optional<std::string> sparseValue(const CPrimaryRecord& record, const ColumnDescriptor& column,
                                       ValueSpan& span) {
  // No sparse vector, or no entry for the column, makes the value NULL; entries without data are
  // passed over, so a later entry with the same id can still supply it.
  if (!record.sparseVector) return std::nullopt;
  for (const VarColumn& entry : record.sparseVector->columns) {
    if (entry.columnId != column.columnId || !entry.data) continue;
    span.length = static_cast<int16_t>(std::min<int32_t>(entry.length, INT16_MAX));
    span.available = entry.length;
    return renderValue(span, entry.data->data(), column);
  }
  return std::nullopt;
}

// Uses the 1-based null bit when it is within the column count (null bit 3 reads bitmap bit 2);
// otherwise the ordinal less the sparse entries, unshifted: ordinal 5 with one sparse entry reads
// bit 3.
bool rowsetNull(const CPrimaryRecord& record, const ColumnDescriptor& column) {
  int32_t sparseCount = record.sparseVector ? static_cast<int32_t>(record.sparseVector->columns.size()) : 0;
  int32_t nullBit = column.nullBit;
  if (nullBit > 0 && nullBit <= record.columnCount) return bitSet(record.nullBitmap, nullBit - 1);
  int32_t position = column.ordinal - sparseCount - 1;
  // Without a known position the value is taken as present.
  if (position > 0 && position <= record.columnCount) return bitSet(record.nullBitmap, position);
  return false;
}

// Whether a record was written before the column existed. The record's column count
// counts null bitmap positions, and a column keeps its null bit when ALTER COLUMN gives
// it new storage (and a new storage column number), so the null bit decides.
bool writtenBeforeColumn(const CPrimaryRecord& record, const ColumnDescriptor& column) {
  // E.g. null bit 7 in a record holding 6 columns: the column is newer than the record and reads
  // as NULL.
  int32_t position = column.nullBit > 0 ? column.nullBit : column.ordinal;
  return position > record.columnCount;
}

// Index records, records the parser flagged, and ghosts unless deleted rows are shown give no row.
bool usableRecord(const CPrimaryRecord* record) {
  return record && record->recordType != kIndexRecordType && !record->error &&
         (decodeOptions().showDeleted || !record->ghost);
}

template <typename ReadRecord>
std::vector<Row> eachRecord(const PrimaryRecordPage& page, ReadRecord read, const std::vector<bool>& refused = {}) {
  std::vector<Row> rows;
  // A negative slot count reads as zero, and the count never exceeds the records parsed.
  size_t count = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(page.header().slotCount, 0)),
                                  page.records().size());
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const CPrimaryRecord* record = page.record(i);
    if (!usableRecord(record) || (i < refused.size() && refused[i])) continue;
    size_t before = rows.size();
    // The forwarded record was read with the page; its large values are read now.
    PageFaults borrowed = takeBorrowedPageFaults();
    read(*record, rows);
    borrowed |= takeBorrowedPageFaults();
    // When the reader appended nothing, the faults taken for this record are dropped.
    if (rows.size() == before) continue;
    Row& row = rows.back();
    row.origin = originOf(page, i, *record);
    // A deleted row's large values are often freed with it: their loss is no damage.
    if (row.origin != RowOrigin::Live) borrowed &= ~kLargeValueFault;
    row.pageFaults |= borrowed;
  }
  return rows;
}

// Every path through the loop increments processed except dropped columns and columns newer than
// the record, which consume nothing from it.
void readRowsetRecord(const CPrimaryRecord& record, const std::vector<ColumnDescriptor>& columns, const DatabaseFile* file,
                      bool moduleText, std::vector<Row>& rows) {
  RecordReader reader(record, file, moduleText ? ReaderKind::ModuleRowset : ReaderKind::Rowset);
  RecordCursor& cursor = reader.cursor();
  // Values are rendered straight into the row: each text is made once and moved once.
  Row row;
  row.resize(columns.size());
  for (size_t j = 0; j < columns.size(); ++j) {
    const ColumnDescriptor& column = columns[j];
    RowValue& out = row[j];
    out.ordinal = column.ordinal;
    // A dropped column keeps the text the schema gave it for every row.
    if (column.ordinal == kDroppedColumnOrdinal) {
      out.valueText = column.valueText;
      out.valueIsNull = column.valueIsNull;
      continue;
    }
    // A column's place in the record, not its place among the descriptors (columns
    // without storage have none), tells whether the record holds it: columns added
    // after the record was written have no value in it.
    if (!moduleText && column.hasLayout && !column.sparse && writtenBeforeColumn(record, column)) {
      setNull(out);
      continue;
    }
    // A compressed record describes its columns in their stored order; an expanded one
    // gives every bit column a byte of its own.
    size_t stored = column.ordinal > 0 ? static_cast<size_t>(column.ordinal - 1) : j;
    if (!record.columnStates.empty() && column.kind == kBit) cursor.bits = BitCursor{};
    ValueSpan span = initValueSpan(column, column.kind, &cursor.bits);
    // A negative leaf offset places the value among the variable-length columns,
    // whatever its kind says (image columns among them).
    if (column.hasLayout && column.leafOffset < 0) span.variable = true;
    // A negative leaf offset encodes the variable index: -1 is index 0, -3 is index 2; otherwise
    // the running counter is used.
    int32_t varIndex = (span.variable && column.leafOffset < 0) ? -1 - column.leafOffset : cursor.varCounter;
    if (stored < record.descriptorCodes.size()) {
      int32_t code = record.descriptorCodes[stored];
      // Values of up to 8 bytes and page dictionary symbols were expanded into the fixed part.
      if (code <= 9 || code == kCodeOneByte) span.variable = false;
      if (code == kCodeLong || code == kCodeNoData) {
        span.variable = true;
        varIndex = cursor.varCounter;
      }
    }
    // The ordinal stays the column's stored place: a record written before the column
    // existed says nothing about where later records store it.
    if (!column.sparse && !moduleText && (!column.hasLayout || rowsetNull(record, column))) {
      // A NULL bit column keeps its bit in the byte it shares with the other bit columns.
      if (column.kind == kBit && column.hasLayout && !span.variable && record.columnStates.empty())
        reader.fixedValue(column, span, column.leafOffset);
      // The bit read above is kept only for its effect on the cursor; its text is discarded.
      setNull(out);
      ++cursor.processed;
      continue;
    }
    int32_t expandedAt = -1;
    // An expanded compressed record gives each stored column its offset, a length that overrides
    // the span's when positive, and a NULL mark.
    if (stored < record.columnStates.size()) {
      const ColumnState& state = record.columnStates[stored];
      expandedAt = state.offset;
      if (state.length > 0) span.length = static_cast<int16_t>(std::min<int32_t>(state.length, INT16_MAX));
      if (state.isNull) {
        setNull(out);
        ++cursor.processed;
        continue;
      }
    }
    if (!moduleText) span.compressed = record.isCompressed;
    bool storedAsNull = false;
    if (column.sparse) {
      auto value = sparseValue(record, column, span);
      storedAsNull = !value;
      if (value) out.valueText = std::move(*value);
    } else if (cursor.processed <= record.columnCount) {
      if (span.variable) {
        auto value = reader.variableValue(column, span, varIndex);
        storedAsNull = !value;
        if (value) out.valueText = std::move(*value);
        // The counter moves after each variable value whether or not it held data, so the next
        // column without a negative leaf offset takes the next index.
        ++cursor.varCounter;
      } else {
        reader.setFixedValue(out.valueText, column, span, column.leafOffset, expandedAt);
      }
    }
    ++cursor.processed;
    if (storedAsNull) {
      setNull(out);
      continue;
    }
    if (span.unreadable) {
      setUnreadable(out);
      // The value fault makes rowStateText show the row as damaged.
      row.pageFaults |= kValueFault;
      continue;
    }
    applyBinaryPrefix(span.kind, out.valueText);
  }
  rows.push_back(std::move(row));
}

// Without a null bitmap nothing is NULL; a column without a usable null bit takes the bit at its
// processed position, so the fourth column handled reads bit 3.
bool legacyNull(const CPrimaryRecord& record, const ColumnDescriptor& column, int32_t processed) {
  if (!record.nullBitmap) return false;
  int32_t nullBit = column.nullBit;
  if (nullBit > 0 && nullBit <= record.columnCount) return bitSet(record.nullBitmap, nullBit - 1);
  return bitSet(record.nullBitmap, processed);
}

// SQL 2000 catalogs give fixed columns their offset in the record.
std::string legacyFixedValue(RecordReader& reader, const CPrimaryRecord& record, const ColumnDescriptor& column,
                             ValueSpan& span) {
  // Negative leaf offsets become 4, 5, ... (-1 gives 4), which the four subtracted later maps to
  // fixed positions 0, 1, ...
  int32_t leafOffset = column.leafOffset < 0 ? 3 - column.leafOffset : column.leafOffset;
  // Outside SQL 2000 values are placed by leaf offset; SQL 2000 uses the catalog's second offset.
  if (!appState().isSql2000) return reader.fixedValue(column, span, leafOffset);
  if (!record.fixedData) return {};
  RecordCursor& cursor = reader.cursor();
  int32_t fixedLength = std::min<int32_t>(record.fixedLength, static_cast<int32_t>(record.fixedData->size()));
  int32_t s = column.secondOffset;
  int32_t p = cursor.fixedPosition;
  int32_t at = s - 4;
  if (column.leafOffset < 0 && s > 0 && s - 4 < fixedLength) {
    std::string text = reader.renderAt(column, span, at, fixedLength);
    // If the renderer consumed nothing the cursor still moves by the column's fixed size.
    cursor.fixedPosition += span.consumed < 1 ? span.fixedSize : span.consumed;
    return text;
  }
  // The cursor position is used when the second offset is below 4, points at the cursor, or lies
  // past the fixed data: second offset 2 with the cursor at 6 reads at 6.
  if (s < 4 || s == p + 4 || s - 4 >= fixedLength) {
    if (p < 0 || p >= fixedLength) return {};
    at = p;
  }
  std::string text = reader.renderAt(column, span, at, fixedLength);
  cursor.fixedPosition += span.consumed;
  return text;
}

void readLegacyRecord(const CPrimaryRecord& record, std::vector<ColumnDescriptor>& columns, const DatabaseFile* file,
                      std::vector<Row>& rows) {
  RecordReader reader(record, file, ReaderKind::Legacy);
  RecordCursor& cursor = reader.cursor();
  bool sql2000 = appState().isSql2000;
  // How many leading descriptors the record can hold; a column without a null bit at index n or
  // later is taken as added later.
  size_t n = std::min<size_t>(columns.size(), static_cast<size_t>(std::max<int16_t>(record.columnCount, 0)));
  for (size_t j = 0; j < columns.size(); ++j) {
    ColumnDescriptor& column = columns[j];
    if (column.ordinal == kDroppedColumnOrdinal) continue;
    bool addedLater = column.nullBit > 0 ? writtenBeforeColumn(record, column) : j >= n;
    if (addedLater) {
      setNull(column);
      continue;
    }
    ValueSpan span = initValueSpan(column, column.kind, &cursor.bits);
    int32_t varIndex = span.variable ? (column.leafOffset < 0 ? -1 - column.leafOffset : cursor.varCounter) : 0;
    if (column.ordinal > record.columnCount) column.ordinal = column.columnId;
    bool isNull = legacyNull(record, column, cursor.processed);
    // SQL 2000 timestamp columns are never NULL, whatever the bitmap says.
    if (sql2000 && column.kind == kTimestamp) isNull = false;
    // On SQL 2000 a negative second offset encodes the variable index as -1 - offset (-3 gives 2);
    // an index found this way also resets the running counter.
    if (sql2000 && span.variable && record.hasVarColumns) {
      uint16_t second = static_cast<uint16_t>(column.secondOffset);
      int32_t w = (second & 0x8000) ? -1 - column.secondOffset : 0;
      if (w >= 0 && w < static_cast<int32_t>(record.varColumns.size())) varIndex = cursor.varCounter = w;
    }
    // A value is NULL when the null bitmap says so (or a large value's root does); a
    // value that is there but empty, such as '', stays empty.
    std::optional<std::string> text = std::string();
    if (column.sparse) {
      text = sparseValue(record, column, span);
    } else if (isNull) {
      text.reset();
      // A NULL variable column still uses up a variable index.
      if (span.variable) ++cursor.varCounter;
    } else if (span.variable) {
      text = reader.variableValue(column, span, varIndex);
      ++cursor.varCounter;
    } else {
      text = legacyFixedValue(reader, record, column, span);
    }
    ++cursor.processed;
    // NULLs from the bitmap, the sparse vector or the large-value path all end here.
    if (!text) {
      setNull(column);
      continue;
    }
    if (span.unreadable) {
      setUnreadable(column);
      continue;
    }
    applyBinaryPrefix(span.kind, *text);
    setValue(column, std::move(*text));
  }
  // Moving the values out leaves the descriptors ready for the next record; dropped columns keep
  // their text.
  rows.push_back(Row::takeValues(columns));
}

void readModuleLegacyRecord(const CPrimaryRecord& original, std::vector<ColumnDescriptor>& columns,
                            const DatabaseFile* file, std::vector<Row>& rows) {
  // A copy, so the column count set below leaves the page's record untouched; the reader refers to
  // this copy.
  CPrimaryRecord record = original;
  if (appState().isSql2000) record.columnCount = 10;
  RecordReader reader(record, file, ReaderKind::ModuleLegacy);
  RecordCursor& cursor = reader.cursor();
  int32_t fixedLength = record.fixedData ? std::min<int32_t>(record.fixedLength, static_cast<int32_t>(record.fixedData->size())) : 0;
  for (ColumnDescriptor& column : columns) {
    // The column's position serves as its null bit and is checked against the column count;
    // columns past it get empty text.
    int32_t k = cursor.processed;
    std::string text;
    if (record.columnCount >= k) {
      ValueSpan span = initValueSpan(column, column.kind, &cursor.bits);
      bool isNull = bitSet(record.nullBitmap, k);
      if (span.variable) {
        if (!record.nullBitmap || !isNull) {
          // sql_variant values skip their first 8 bytes, and values of 8 bytes or less give empty
          // text: a 20-byte value renders from 12 available bytes.
          if (column.kind == kSqlVariant) {
            const auto& vars = record.varColumns;
            int32_t v = cursor.varCounter;
            if (v >= 0 && v < static_cast<int32_t>(vars.size()) && vars[static_cast<size_t>(v)].data &&
                vars[static_cast<size_t>(v)].length > 8) {
              const VarColumn& value = vars[static_cast<size_t>(v)];
              span.length = static_cast<int16_t>(std::min<int32_t>(value.length, INT16_MAX));
              span.available = value.length - 8;
              text = renderValue(span, value.data->data() + 8, column);
            }
          } else {
            // A NULL from the large-value path becomes empty text: this reader never sets NULL.
            text = reader.variableValue(column, span, cursor.varCounter).value_or("");
          }
        }
        ++cursor.varCounter;
      } else if (isNull) {
        // A NULL fixed column moves the cursor by one byte, whatever its type's size.
        cursor.fixedPosition += 1;
      } else if (fixedLength > 0 && cursor.fixedPosition >= 0 && cursor.fixedPosition < fixedLength) {
        text = reader.renderAt(column, span, cursor.fixedPosition, fixedLength);
        cursor.fixedPosition += span.consumed;
      }
      // Empty texts get no 0x prefix.
      if (!text.empty()) applyBinaryPrefix(span.kind, text);
    }
    ++cursor.processed;
    setValue(column, std::move(text));
  }
  rows.push_back(Row::takeValues(columns));
}

}  // namespace

// Unreadable columns other than dropped ones mark the row with a value fault; dropped columns are
// copied so their schema text serves every record, the others moved out and their descriptors
// reset.
Row Row::takeValues(std::vector<ColumnDescriptor>& columns) {
  Row row;
  row.reserve(columns.size());
  for (ColumnDescriptor& column : columns) {
    if (column.unreadable && column.ordinal != kDroppedColumnOrdinal) row.pageFaults |= kValueFault;
    // A dropped column keeps the text the schema gave it for every row.
    if (column.ordinal == kDroppedColumnOrdinal) {
      row.push_back({column.valueText, column.valueIsNull, false, column.ordinal});
    } else {
      row.push_back({std::move(column.valueText), column.valueIsNull, column.unreadable, column.ordinal});
      column.valueText.clear();
      column.unreadable = false;
    }
  }
  return row;
}

// Any fault outranks the origin: a live row on a failing page reads "damaged".
const char* rowStateText(const Row& row) { return row.pageFaults ? "damaged" : rowOriginText(row.origin); }

std::string rowDamageNote(PageId page, PageFaults faults) {
  if (!faults) return {};
  return "page " + page.text() + " failed its checks: " + pageFaultText(faults);
}

const char* rowOriginText(RowOrigin origin) {
  switch (origin) {
    case RowOrigin::Live: return "live";
    case RowOrigin::Ghost: return "ghost";
    case RowOrigin::Carved: return "carved";
    case RowOrigin::Stale: return "stale";
    case RowOrigin::Truncated: return "truncated";
  }
  // Reached only for a value outside the enumerators, which then reads as live.
  return "live";
}

void applyBinaryPrefix(int32_t kind, std::string& text) {
  if (!isBinaryKind(kind)) return;
  // A lone space, text holding a backslash, or text already starting with 0x is left as is, so a
  // second call adds nothing: "ABCD" becomes "0xABCD" once.
  if (text == " " || text.find('\\') != std::string::npos || text.rfind("0x", 0) == 0) return;
  text.insert(0, "0x");
}

bool usesRowsetReader(const Catalog& catalog) { return !appState().isSql2000 && !catalog.rowsetColumns.empty(); }

// Counts listed non-zero, unrefused slots whose record is missing or flagged as an error; flagged
// ghosts are not counted, whether hidden by the options or marked by record type.
int32_t unreadRecords(const PrimaryRecordPage& page, const std::vector<bool>& refused) {
  int32_t unread = 0;
  size_t listed = std::min(page.listedSlotCount(), page.records().size());
  for (size_t i = 0; i < listed; ++i) {
    if (page.slots()[i] == 0 || (i < refused.size() && refused[i])) continue;
    const CPrimaryRecord* record = page.record(i);
    bool hiddenGhost = record && record->ghost && !decodeOptions().showDeleted;
    if (!record || (record->error && !hiddenGhost && record->recordType != kGhostDataRecordType)) ++unread;
  }
  return unread;
}

std::vector<Row> readRowsetRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns,
                                const std::vector<bool>& refused) {
  return eachRecord(page, [&](const CPrimaryRecord& record, std::vector<Row>& rows) {
    readRowsetRecord(record, columns, page.file(), false, rows);
  }, refused);
}

std::optional<Row> readRecordRow(const CPrimaryRecord& record, const DatabaseFile* file,
                                 std::vector<ColumnDescriptor>& columns, bool rowsetReader) {
  // Checked here because this path bypasses usableRecord; ghosts are read whatever the options
  // say.
  if (record.error || record.recordType == kIndexRecordType) return std::nullopt;
  std::vector<Row> rows;
  if (rowsetReader) {
    readRowsetRecord(record, columns, file, false, rows);
  } else {
    readLegacyRecord(record, columns, file, rows);
  }
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<Row> readLegacyRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns,
                                const std::vector<bool>& refused) {
  std::vector<Row> rows = eachRecord(page, [&](const CPrimaryRecord& record, std::vector<Row>& rows) {
    readLegacyRecord(record, columns, page.file(), rows);
  }, refused);
  // A live record is a row whatever it holds; a deleted one whose first value cannot
  // be read is taken for debris.
  std::erase_if(rows, [](const Row& row) {
    // An empty first text, which a NULL (text "NULL") is not, drops a ghost or carved row; a row
    // with no values is kept.
    return row.origin != RowOrigin::Live && !row.empty() && row.front().valueText.empty();
  });
  return rows;
}

std::vector<Row> readModuleRowsetRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns) {
  return eachRecord(page, [&](const CPrimaryRecord& record, std::vector<Row>& rows) {
    readRowsetRecord(record, columns, page.file(), true, rows);
  });
}

// Reads without eachRecord: no usable-record check, no refused list, no faults, and every row
// keeps the default Live origin; only missing records and blob fragments are skipped.
std::vector<Row> readModuleLegacyRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns) {
  std::vector<Row> rows;
  size_t count = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(page.header().slotCount, 0)),
                                  page.records().size());
  for (size_t i = 0; i < count; ++i) {
    const CPrimaryRecord* record = page.record(i);
    if (record && record->recordType != kBlobFragmentType) readModuleLegacyRecord(*record, columns, page.file(), rows);
  }
  return rows;
}

std::unique_ptr<PrimaryRecordPage> buildTablePage(const DatabaseFile& file, PageId id,
                                                  const std::vector<ColumnDescriptor>& columns, DeletedRecordScan scan) {
  // The expander lives on this frame, so it is installed only while the page is parsed and removed
  // right after.
  auto buffer = file.readPage(id);
  if (!buffer) return nullptr;
  TableRecordExpander expander(columns);
  setRecordExpander(&expander);
  auto page = std::make_unique<PrimaryRecordPage>(std::move(*buffer), &file, scan, RecordPieces::InPage);
  setRecordExpander(nullptr);
  // Faults placeFaults finds in the page data are added to those the parse recorded.
  page->addFaults(placeFaults(page->data(), id));
  return page;
}

std::vector<Row> readDataPageRows(const DatabaseFile& file, PageId id, std::vector<ColumnDescriptor>& columns,
                                  bool rowsetReader) {
  auto page = buildTablePage(file, id, columns);
  // A page that cannot be read or is not a data page gives no rows.
  if (!page || page->header().pageType != kDataPageType) return {};
  return rowsetReader ? readRowsetRows(*page, columns) : readLegacyRows(*page, columns);
}

}  // namespace orodorev
