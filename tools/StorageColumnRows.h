#pragma once
// The catalog rows that say where a table's columns are stored, in the layouts that
// number stored columns apart from the table's columns: a clustered index stores its key
// columns first, and ALTER COLUMN gives a column new storage that keeps its null bit.
//
// Offsets and null bits are 16-bit pairs: the low half places the column in the leaf
// record, the high half in the records of the index's upper levels (key columns only).

#include <cstdint>

#include "tools/ByteWriter.h"
#include "tools/ColumnTypes.h"

namespace orodorev::sample {

struct StorageColumn {
  int64_t rowsetId = 0;
  int32_t columnId = 0;      // the table's column id
  int32_t hobtColumnId = 0;  // its place among the stored columns, from 1
  StoredType type;
  int32_t typeInfo = 0;      // as rowsetTypeInfo packs it
  int32_t collationId = 0;
  bool nullable = true;
  int16_t keyOrdinal = 0;    // 0: not a key column
  int16_t leafOffset = 0;    // fixed: byte offset in the record; variable: -1, -2, ...
  int16_t nullBit = 0;
  int16_t upperOffset = 0;
  int16_t upperNullBit = 0;
};

// sysrscols since SQL Server 2008, 13 columns: 0 i64 rsid | 8 rscolid | 12 hbcolid |
// 16 i64 rcmodified | 24 ti | 28 collation id | 32 i16 key ordinal | 34 i16 maxinrowlen |
// 36 status (0x80 NOT NULL) | 40 offset | 44 null bit | 48 i16 bitpos ; colguid (NULL)
Bytes storageColumnRecord(const StorageColumn& column);

// The 2005 layout keeps the same facts in two tables.
// syshobtcolumns, 15 columns: 0 i64 hobt id | 8 hbcolid | 12 status (0x20 NOT NULL) |
// 16 i16 key ordinal | 18 u8 xtype | 19 i16 length | 21 u8 prec | 22 u8 scale |
// 23 collation id | 27 i16 leaf offset | 29 i16 upper offset | 31 i16 | 33 i16 leaf
// null bit | 35 i16 upper null bit
Bytes hobtColumnRecord(const StorageColumn& column);
// sysrowsetcolumns, 6 columns: 0 i64 rowset id | 8 rscolid | 12 hbcolid |
// 16 i64 rcmodified | 24 status | 28 i16 maxinrowlen
Bytes rowsetColumnMapRecord(const StorageColumn& column);

}  // namespace orodorev::sample
