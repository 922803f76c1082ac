#pragma once
// The record shapes of a prepared table, for the record carver: the shape of its
// records as the catalog describes them today, and the earlier shapes its dropped
// columns allow. A column is dropped (or altered, which drops the old column and adds
// a new one at the end) without rewriting the records, so the catalog keeps every
// physical column in record order; a record written before a later column was added
// stores fewer columns, a prefix of that order.

#include <vector>

#include "catalog/Catalog.h"
#include "storage/RecordShape.h"

namespace orodorev {

// Today's shape first, then the earlier ones from the longest down; nothing when the
// catalog does not give the table's physical layout. Earlier shapes never match the
// table: their records lack columns the table has, whose values are not known.
std::vector<RecordShape> recordShapes(const TableSchema& schema, bool legacyCatalog);

// Bytes a fixed-length value takes, from its sysrscols type information; 0 for a
// variable-length type.
int32_t typeInfoSize(int32_t typeInfo);

// The shapes a listed record of the table may have: today's and those of records written
// before later columns were added (a prefix of today's columns), dropped or not, longest
// first, at most kMaxVerificationShapes.
constexpr size_t kMaxVerificationShapes = 256;
std::vector<RecordShape> listedRecordShapes(const TableSchema& schema, bool legacyCatalog);

}  // namespace orodorev
