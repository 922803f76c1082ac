#include "catalog/RecordShapes.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace orodorev {
namespace {

// sysrscols status bits.
constexpr int32_t kRowsetColumnDropped = 0x02;
constexpr int32_t kRowsetColumnUniqueifier = 0x10;
constexpr int32_t kRowsetColumnNotNull = 0x80;
constexpr int32_t kRowsetColumnSparse = 0x100;

// syscolpars status bit of a column that allows no NULL.
constexpr int32_t kColumnNotNull = 0x01;

constexpr int32_t kUniqueifierLength = 4;
constexpr int32_t kSqlVariantMaxLength = 8016;

enum SystemType : uint8_t {
  kImageType = 34,
  kTextType = 35,
  kUniqueIdentifierType = 36,
  kDateType = 40,
  kTimeType = 41,
  kDateTime2Type = 42,
  kDateTimeOffsetType = 43,
  kTinyIntType = 48,
  kSmallIntType = 52,
  kIntType = 56,
  kSmallDateTimeType = 58,
  kRealType = 59,
  kMoneyType = 60,
  kDateTimeType = 61,
  kFloatType = 62,
  kSqlVariantType = 98,
  kNTextType = 99,
  kBitType = 104,
  kDecimalType = 106,
  kNumericType = 108,
  kSmallMoneyType = 122,
  kBigIntType = 127,
  kBinaryType = 173,
  kCharType = 175,
  kTimestampType = 189,
  kNVarCharType = 231,
  kNCharType = 239,
  kXmlType = 241,
};

// One column of the physical record, in record order.
struct PhysicalColumn {
  int32_t position = 0;    // 1-based place in the record's column order
  int32_t leafOffset = 0;  // > 0: offset in the fixed part; < 0: -1 - variable index
  int32_t fixedSize = 0;   // bytes in the fixed part; 0 when not known
  int32_t nullBit = 0;
  bool notNull = false;
  bool sparse = false;
  VariableColumnShape variable;
};

int32_t decimalSize(int32_t precision) {
  if (precision < 1 || precision > 38) return 0;
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// time, datetime2 and datetimeoffset store their fraction in 3 to 5 bytes by scale.
int32_t fractionSize(int32_t scale) {
  if (scale < 0 || scale > 7) return 0;
  return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// Bytes a fixed-length value takes, from its sysrscols type information: the type byte,
// then the length (character and binary types), the precision and scale (decimal), or
// the scale (time types).
int32_t typeSize(int32_t typeInfo) {
  uint8_t systemType = static_cast<uint8_t>(typeInfo & 0xFF);
  int32_t second = (typeInfo >> 8) & 0xFF;
  switch (systemType) {
    case kCharType: case kBinaryType: case kNCharType: return (typeInfo >> 8) & 0xFFFF;
    case kDecimalType: case kNumericType: return decimalSize(second);
    case kTimeType: return fractionSize(second);
    case kDateTime2Type: return fractionSize(second) ? fractionSize(second) + 3 : 0;
    case kDateTimeOffsetType: return fractionSize(second) ? fractionSize(second) + 5 : 0;
    case kTinyIntType: case kBitType: return 1;
    case kSmallIntType: return 2;
    case kDateType: return 3;
    case kIntType: case kRealType: case kSmallDateTimeType: case kSmallMoneyType: return 4;
    case kBigIntType: case kFloatType: case kDateTimeType: case kMoneyType: case kTimestampType: return 8;
    case kUniqueIdentifierType: return 16;
    default: return 0;
  }
}

VariableColumnShape variableShape(uint8_t systemType, int32_t length) {
  VariableColumnShape shape;
  bool maxType = length == -1 || length == 0;
  shape.largeValue = maxType || systemType == kImageType || systemType == kTextType ||
                     systemType == kNTextType || systemType == kXmlType;
  shape.maxLength = systemType == kSqlVariantType ? kSqlVariantMaxLength : (maxType ? 0 : length);
  shape.unicode = systemType == kNVarCharType;
  return shape;
}

const ColumnRow* columnRow(const TableSchema& schema, int32_t columnId) {
  for (const ColumnRow& row : schema.columns)
    if (row.columnId == columnId) return &row;
  return nullptr;
}

// sysrscols: the type byte and, for character and binary types, the length are kept
// in the type information of every column, dropped ones included.
PhysicalColumn fromRowsetColumn(const TableSchema& schema, const RowsetColumnRow& row) {
  PhysicalColumn column;
  column.position = row.hobtColumnId;
  column.leafOffset = static_cast<int16_t>(row.offset & 0xFFFF);
  column.nullBit = static_cast<int16_t>(row.nullBit & 0xFFFF);
  // A dropped column's later records hold NULL whatever the column once allowed.
  column.notNull = (row.status & kRowsetColumnNotNull) && !(row.status & kRowsetColumnDropped);
  column.sparse = row.status & kRowsetColumnSparse;
  uint8_t systemType = static_cast<uint8_t>(row.typeInfo & 0xFF);
  int32_t length = (row.typeInfo >> 8) & 0xFFFF;
  const ColumnRow* live = (row.status & kRowsetColumnDropped) ? nullptr : columnRow(schema, row.rowsetColumnId);
  if (live) {
    systemType = live->systemType;
    length = live->length;
  }
  if (row.status & kRowsetColumnUniqueifier) {
    column.variable.maxLength = kUniqueifierLength;
    return column;
  }
  column.fixedSize = live ? length : typeSize(row.typeInfo);
  column.variable = variableShape(systemType, length);
  return column;
}

std::vector<PhysicalColumn> rowsetLayout(const TableSchema& schema) {
  std::vector<PhysicalColumn> columns;
  for (const RowsetColumnRow& row : schema.rowsetColumns) columns.push_back(fromRowsetColumn(schema, row));
  return columns;
}

// syshobtcolumns of the earliest 2005 builds: layout without types; the types come
// from the column each maps to. A variable column that maps to none is the uniqueifier
// of a clustered index on non-unique keys.
std::vector<PhysicalColumn> hobtLayout(const TableSchema& schema) {
  std::vector<PhysicalColumn> columns;
  for (const HobtColumnRow& row : schema.hobtColumns) {
    int32_t columnId = row.mappedColumnId > 0 ? row.mappedColumnId : row.hobtColumnId;
    const ColumnRow* live = columnRow(schema, columnId);
    PhysicalColumn column;
    column.position = row.hobtColumnId;
    column.leafOffset = row.leafOffset;
    column.nullBit = row.nullBit;
    if (live) {
      column.notNull = live->status & kColumnNotNull;
      column.fixedSize = live->length;
      column.variable = variableShape(live->systemType, live->length);
    } else if (row.leafOffset < 0) {
      column.variable.maxLength = kUniqueifierLength;
    } else {
      return {};
    }
    columns.push_back(column);
  }
  return columns;
}

// SQL 2000 syscolumns: offset > 0 in the fixed part, < 0 the variable index; the null
// bitmap follows the column ids. Nullability is not taken from these rows.
std::vector<PhysicalColumn> legacyLayout(const TableSchema& schema) {
  std::vector<PhysicalColumn> columns;
  for (const LegacyColumnRow& row : schema.legacyColumns) {
    if (row.systemType == 0) continue;
    PhysicalColumn column;
    column.position = row.columnId;
    column.leafOffset = row.offset;
    column.nullBit = row.columnId;
    column.fixedSize = row.length;
    column.variable = variableShape(row.systemType, row.length);
    columns.push_back(column);
  }
  return columns;
}

// The shape of records holding the given columns; nothing when a fixed column's size
// is not known or the variable indexes do not run 0, 1, 2, ...
std::optional<RecordShape> shapeOf(const std::vector<PhysicalColumn>& columns, bool rowOverflow) {
  RecordShape shape;
  shape.rowOverflow = rowOverflow;
  int32_t fixedEnd = 4;
  std::vector<std::pair<int32_t, VariableColumnShape>> variables;
  bool sparse = false;
  // Positions count from 1; a uniqueifier at position 0 is not counted.
  for (const PhysicalColumn& column : columns) {
    shape.columnCount = std::max(shape.columnCount, column.position);
    if (column.notNull && column.nullBit > 0) shape.notNullBits.push_back(column.nullBit);
    if (column.sparse) {
      sparse = true;
    } else if (column.leafOffset > 0) {
      if (column.fixedSize <= 0) return std::nullopt;
      fixedEnd = std::max(fixedEnd, column.leafOffset + column.fixedSize);
    } else if (column.leafOffset < 0) {
      VariableColumnShape variable = column.variable;
      variable.nullBit = column.nullBit;
      variables.emplace_back(-1 - column.leafOffset, variable);
    }
  }
  std::sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 0; k < variables.size(); ++k) {
    if (variables[k].first != static_cast<int32_t>(k)) return std::nullopt;
    shape.variableColumns.push_back(variables[k].second);
  }
  if (sparse) {
    VariableColumnShape columnSet;
    columnSet.sparseColumnSet = true;
    shape.variableColumns.push_back(columnSet);
  }
  shape.fixedLength = fixedEnd - 4;
  if (shape.columnCount <= 0) return std::nullopt;
  return shape;
}

std::vector<PhysicalColumn> physicalColumns(const TableSchema& schema, bool legacyCatalog) {
  std::vector<PhysicalColumn> columns;
  if (legacyCatalog) {
    columns = legacyLayout(schema);
  } else if (!schema.rowsetColumns.empty()) {
    columns = rowsetLayout(schema);
  } else {
    columns = hobtLayout(schema);
  }
  std::sort(columns.begin(), columns.end(),
            [](const PhysicalColumn& a, const PhysicalColumn& b) { return a.position < b.position; });
  return columns;
}

int32_t firstDroppedColumn(const TableSchema& schema, bool legacyCatalog) {
  int32_t firstDropped = 0;
  if (legacyCatalog) return firstDropped;
  for (const RowsetColumnRow& row : schema.rowsetColumns)
    if ((row.status & kRowsetColumnDropped) && (firstDropped == 0 || row.hobtColumnId < firstDropped))
      firstDropped = row.hobtColumnId;
  return firstDropped;
}

// Today's shape, then those of the prefixes of today's columns down to `lowest` columns.
// A prefix's shape changes only at a column's own position, so those are the counts tried:
// a column position of hostile size costs nothing.
std::vector<RecordShape> shapesDownTo(const std::vector<PhysicalColumn>& columns, int32_t lowest, bool rowOverflow,
                                      size_t limit) {
  std::vector<RecordShape> shapes;
  auto today = shapeOf(columns, rowOverflow);
  if (!today) return shapes;
  shapes.push_back(*today);
  if (lowest <= 0) return shapes;
  std::vector<int32_t> counts;
  for (const PhysicalColumn& column : columns)
    if (column.position >= lowest && column.position < today->columnCount) counts.push_back(column.position);
  std::sort(counts.rbegin(), counts.rend());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  // Records from before later columns were added hold a prefix of today's columns.
  for (int32_t count : counts) {
    if (shapes.size() >= limit) break;
    std::vector<PhysicalColumn> prefix;
    for (const PhysicalColumn& column : columns)
      if (column.position <= count) prefix.push_back(column);
    auto earlier = shapeOf(prefix, rowOverflow);
    if (!earlier) continue;
    earlier->matchesTable = false;
    shapes.push_back(*earlier);
  }
  return shapes;
}

}  // namespace

int32_t typeInfoSize(int32_t typeInfo) { return typeSize(typeInfo); }

std::vector<RecordShape> recordShapes(const TableSchema& schema, bool legacyCatalog) {
  return shapesDownTo(physicalColumns(schema, legacyCatalog), firstDroppedColumn(schema, legacyCatalog), !legacyCatalog,
                      kMaxRecordShapes);
}

std::vector<RecordShape> listedRecordShapes(const TableSchema& schema, bool legacyCatalog) {
  return shapesDownTo(physicalColumns(schema, legacyCatalog), 1, !legacyCatalog, kMaxVerificationShapes);
}

}  // namespace orodorev
