#pragma once
// System table rows of the SQL Server 2000 layout (file version 539), where a table's
// pages carry the table's own object id and syscolumns places every column.

#include <cstdint>
#include <string>

#include "tools/ByteWriter.h"
#include "tools/ColumnTypes.h"

namespace orodorev::sample {

enum LegacySystemTableId : int32_t {
  kLegacySysObjects = 1,
  kLegacySysColumns = 3,
  kLegacySysTypes = 4,
};

// sysobjects, 11 columns: 0 id | 4 char(2) xtype | 6 i16 | 8 i16 uid | 10 i16 info |
// 12 status | 16 base_schema_ver | 20 replinfo | 24 parent_obj | 28 datetime crdate |
// 36 i16 ftcatid ; name
struct LegacyObjectRow {
  int32_t id = 0;
  std::string name;
  std::string type;
  int16_t ownerId = 1;  // dbo
  int32_t parentId = 0;
};
Bytes legacyObjectRecord(const LegacyObjectRow& row);

// syscolumns, 21 columns: 0 id | 4 u8 xtype | 5 u8 typestat (bit 0 NOT NULL) |
// 6 i16 xusertype | 8 i16 length | 10 u8 xprec | 11 u8 xscale | 12 i16 colid |
// 14 i16 xoffset (fixed: byte offset; variable: -1, -2, ...) | 16 u8 bitpos |
// 17 u8 | 18 i16 colstat | 20 cdefault | 24 domain | 28 i16 number | 30 i16 colorder |
// 32 i16 | 34 collationid | 38 i32 ; name | autoval
struct LegacyColumnRow {
  int32_t objectId = 0;
  int16_t columnId = 0;
  std::string name;
  StoredType type;
  int16_t userType = 0;  // xusertype: the system type's id, or a user type's above 256
  bool nullable = true;
  int16_t offset = 0;
  uint8_t bitPosition = 0;
  int32_t collationId = 0;
};
Bytes legacyColumnRecord(const LegacyColumnRow& row);

// systypes, 12 columns: 0 u8 xtype | 1 u8 status | 2 i16 xusertype | 4 i16 length |
// 6 u8 xprec | 7 u8 xscale | 8 tdefault | 12 domain | 16 i16 uid | 18 i16 |
// 20 collationid ; name
struct LegacyTypeRow {
  std::string name;
  StoredType type;
  int16_t userType = 0;
  int32_t collationId = 0;
};
Bytes legacyTypeRecord(const LegacyTypeRow& row);

}  // namespace orodorev::sample
