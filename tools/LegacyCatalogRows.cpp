/*
 * Encodes sysobjects, syscolumns and systypes rows of the older catalog layout as data records.
 * Each function writes the fixed columns in the header comments' byte order, zeroing the ones the
 * sample does not use. It then hands the fixed part and the column count to DataRecordBuilder and
 * adds the name as UTF-16LE text.
 */
#include "tools/LegacyCatalogRows.h"

#include "tools/RecordBuilder.h"
#include "tools/ValueEncoding.h"

namespace orodorev::sample {
namespace {

constexpr const char* kCreated = "2004-05-17 10:30:00";
constexpr uint8_t kNotNull = 0x01;
constexpr int16_t kDboOwner = 1;

VarValue unicode(const std::string& text) { return VarValue{utf16le(text), false}; }

}  // namespace

Bytes legacyObjectRecord(const LegacyObjectRow& row) {
  ByteWriter fixed;
  fixed.i32(row.id).typeCode(row.type).i16(0).i16(row.ownerId).i16(0).i32(0).i32(0).i32(0).i32(row.parentId);
  fixed.bytes(encodeDateTime(kCreated)).i16(0);
  return DataRecordBuilder(fixed.data(), 11).addVar(unicode(row.name)).build();
}

Bytes legacyColumnRecord(const LegacyColumnRow& row) {
  ByteWriter fixed;
  // typestat bit 0 means NOT NULL, so a nullable column stores 0.
  fixed.i32(row.objectId).u8(row.type.systemType).u8(row.nullable ? 0 : kNotNull).i16(row.userType);
  fixed.i16(row.type.maxLength).u8(row.type.precision).u8(row.type.scale).i16(row.columnId).i16(row.offset);
  fixed.u8(row.bitPosition).u8(0).i16(0).i32(0).i32(0).i16(0).i16(row.columnId).i16(0);
  fixed.i32(row.collationId).i32(0);
  DataRecordBuilder record(fixed.data(), 21);
  // The name is the first variable column. autoval gets no bytes and is marked null.
  record.addVar(unicode(row.name)).addVar(std::nullopt).setNull(21);
  return record.build();
}

Bytes legacyTypeRecord(const LegacyTypeRow& row) {
  ByteWriter fixed;
  fixed.u8(row.type.systemType).u8(0).i16(row.userType).i16(row.type.maxLength).u8(row.type.precision);
  // uid is always the dbo owner here, whatever type is described.
  fixed.u8(row.type.scale).i32(0).i32(0).i16(kDboOwner).i16(0).i32(row.collationId);
  return DataRecordBuilder(fixed.data(), 12).addVar(unicode(row.name)).build();
}

}  // namespace orodorev::sample
