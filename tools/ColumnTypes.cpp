/*
 * Describes how each supported column type is stored: system type id, maximum length, precision,
 * scale, and a final flag, which these tables set for character types. storedTypeOf gives that
 * description for a ColumnDefinition. rowsetTypeInfo packs it into one integer in one of three
 * layouts depending on the type. systemScalarTypes lists the built-in scalar types by id and name,
 * each with its stored description.
 */
#include "tools/ColumnTypes.h"

#include "tools/ValueEncoding.h"

namespace orodorev::sample {
namespace {

enum SystemTypeId : uint8_t {
  kImage = 34, kText = 35, kUniqueIdentifier = 36, kDate = 40, kTime = 41, kDateTime2 = 42,
  kDateTimeOffset = 43, kTinyInt = 48, kSmallInt = 52, kInt = 56, kSmallDateTime = 58, kReal = 59,
  kMoney = 60, kDateTime = 61, kFloat = 62, kSqlVariant = 98, kNText = 99, kBit = 104, kDecimal = 106,
  kNumeric = 108, kSmallMoney = 122, kBigInt = 127, kVarBinary = 165, kVarChar = 167, kBinary = 173,
  kChar = 175, kTimestamp = 189, kNVarChar = 231, kNChar = 239, kXml = 241,
};

// Does not fit in the uint8_t enum, so sysname gets its own constant; its stored type is nvarchar
// of 256 bytes.
constexpr int32_t kSysnameId = 256;
// Text and ntext columns hold a 16-byte pointer in the row.
constexpr int16_t kTextPointerLength = 16;

}  // namespace

StoredType storedTypeOf(const ColumnDefinition& column) {
  switch (column.type) {
    case ColumnType::Int: return {kInt, 4, 10, 0, false};
    case ColumnType::Bit: return {kBit, 1, 1, 0, false};
    case ColumnType::Money: return {kMoney, 8, 19, 4, false};
    case ColumnType::DateTime: return {kDateTime, 8, 23, 3, false};
    case ColumnType::Decimal:
      return {kDecimal, decimalStorageBytes(column.precision), column.precision, column.scale, false};
    // The length is in bytes of UTF-16: nvarchar(50) stores 100.
    case ColumnType::NVarChar: return {kNVarChar, static_cast<int16_t>(2 * column.declaredLength), 0, 0, true};
    case ColumnType::VarChar: return {kVarChar, column.declaredLength, 0, 0, true};
    case ColumnType::NText: return {kNText, kTextPointerLength, 0, 0, true};
    case ColumnType::UniqueIdentifier: return {kUniqueIdentifier, 16, 0, 0, false};
    case ColumnType::DateTime2: return {kDateTime2, 8, 27, 7, false};
    case ColumnType::Text: return {kText, kTextPointerLength, 0, 0, true};
    // The max form of varchar keeps the varchar id and uses -1 as its length.
    case ColumnType::VarCharMax: return {kVarChar, -1, 0, 0, true};
  }
  // Reached only for a value outside the cases above; it returns a value-initialised StoredType.
  return {};
}

int32_t rowsetTypeInfo(const ColumnDefinition& column) {
  StoredType type = storedTypeOf(column);
  if (column.type == ColumnType::Decimal || column.type == ColumnType::DateTime2)
    return type.systemType | (type.precision << 8) | (type.scale << 16);
  // Fixed-width types and bit carry only their id.
  if (fixedWidth(column) > 0 || column.type == ColumnType::Bit) return type.systemType;
  // Variable types put their maximum length above the id: varchar(20) gives 167 | (20 << 8) =
  // 5287.
  return type.systemType | (type.maxLength << 8);
}

const std::vector<SystemScalarType>& systemScalarTypes() {
  // Built once on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<SystemScalarType> types = {
      {kImage, "image", {kImage, 16, 0, 0, false}},
      {kText, "text", {kText, 16, 0, 0, true}},
      {kUniqueIdentifier, "uniqueidentifier", {kUniqueIdentifier, 16, 0, 0, false}},
      {kDate, "date", {kDate, 3, 10, 0, false}},
      {kTime, "time", {kTime, 5, 16, 7, false}},
      {kDateTime2, "datetime2", {kDateTime2, 8, 27, 7, false}},
      {kDateTimeOffset, "datetimeoffset", {kDateTimeOffset, 10, 34, 7, false}},
      {kTinyInt, "tinyint", {kTinyInt, 1, 3, 0, false}},
      {kSmallInt, "smallint", {kSmallInt, 2, 5, 0, false}},
      {kInt, "int", {kInt, 4, 10, 0, false}},
      {kSmallDateTime, "smalldatetime", {kSmallDateTime, 4, 16, 0, false}},
      {kReal, "real", {kReal, 4, 24, 0, false}},
      {kMoney, "money", {kMoney, 8, 19, 4, false}},
      {kDateTime, "datetime", {kDateTime, 8, 23, 3, false}},
      {kFloat, "float", {kFloat, 8, 53, 0, false}},
      {kSqlVariant, "sql_variant", {kSqlVariant, 8016, 0, 0, false}},
      {kNText, "ntext", {kNText, 16, 0, 0, true}},
      {kBit, "bit", {kBit, 1, 1, 0, false}},
      {kDecimal, "decimal", {kDecimal, 17, 38, 38, false}},
      {kNumeric, "numeric", {kNumeric, 17, 38, 38, false}},
      {kSmallMoney, "smallmoney", {kSmallMoney, 4, 10, 4, false}},
      {kBigInt, "bigint", {kBigInt, 8, 19, 0, false}},
      {kVarBinary, "varbinary", {kVarBinary, 8000, 0, 0, false}},
      {kVarChar, "varchar", {kVarChar, 8000, 0, 0, true}},
      {kBinary, "binary", {kBinary, 8000, 0, 0, false}},
      {kChar, "char", {kChar, 8000, 0, 0, true}},
      {kTimestamp, "timestamp", {kTimestamp, 8, 0, 0, false}},
      {kNVarChar, "nvarchar", {kNVarChar, 8000, 0, 0, true}},
      {kNChar, "nchar", {kNChar, 8000, 0, 0, true}},
      {kXml, "xml", {kXml, -1, 0, 0, false}},
      {kSysnameId, "sysname", {kNVarChar, 256, 0, 0, true}},
  };
  return types;
}

}  // namespace orodorev::sample
