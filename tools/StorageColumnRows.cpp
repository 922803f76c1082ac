/*
 * Encodes three kinds of catalog records from one StorageColumn. Each lays out its fixed fields in
 * order with ByteWriter and wraps them with DataRecordBuilder, giving the record's column count.
 */
#include "tools/StorageColumnRows.h"

#include "tools/RecordBuilder.h"

namespace orodorev::sample {
namespace {

constexpr int32_t kRowsetColumnNotNull = 0x80;
constexpr int32_t kHobtColumnNotNull = 0x20;

// Packs leaf into the low 16 bits and upper into the high 16: leaf 4, upper 8 give 0x00080004.
uint32_t pair(int16_t leaf, int16_t upper) {
  return static_cast<uint16_t>(leaf) | (static_cast<uint32_t>(static_cast<uint16_t>(upper)) << 16);
}

}  // namespace

Bytes storageColumnRecord(const StorageColumn& c) {
  ByteWriter fixed;
  fixed.i64(c.rowsetId).i32(c.columnId).i32(c.hobtColumnId).i64(0).i32(c.typeInfo).i32(c.collationId);
  // The not-null flag is set only for columns that are not nullable.
  fixed.i16(c.keyOrdinal).i16(0).i32(c.nullable ? 0 : kRowsetColumnNotNull);
  fixed.u32(pair(c.leafOffset, c.upperOffset)).u32(pair(c.nullBit, c.upperNullBit)).i16(0);
  // A record of 13 columns, with the 13th marked null.
  return DataRecordBuilder(fixed.data(), 13).setNull(13).build();
}

Bytes hobtColumnRecord(const StorageColumn& c) {
  ByteWriter fixed;
  fixed.i64(c.rowsetId).i32(c.hobtColumnId).i32(c.nullable ? 0 : kHobtColumnNotNull).i16(c.keyOrdinal);
  fixed.u8(c.type.systemType).i16(c.type.maxLength).u8(c.type.precision).u8(c.type.scale).i32(c.collationId);
  fixed.i16(c.leafOffset).i16(c.upperOffset).i16(0).i16(c.nullBit).i16(c.upperNullBit);
  // A record of 15 columns, none of them null.
  return DataRecordBuilder(fixed.data(), 15).build();
}

Bytes rowsetColumnMapRecord(const StorageColumn& c) {
  ByteWriter fixed;
  fixed.i64(c.rowsetId).i32(c.columnId).i32(c.hobtColumnId).i64(0).i32(0).i16(c.type.maxLength);
  return DataRecordBuilder(fixed.data(), 6).build();
}

}  // namespace orodorev::sample
