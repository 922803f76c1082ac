#pragma once
// Catalog rows lost with the page that held them (a backup that did not copy it, a page
// that failed to read), told again by what other system tables and the leaf rows of
// the system tables' own indexes still hold:
// - a table's columns: sysrscols keeps the table's stored layout, every column with its
//   type; the leaf rows of syscolpars' name index hold object id, number, column id and
//   name;
// - a rowset's allocation units: the leaf rows of sysallocunits' owner index hold owner
//   (rowset) id, unit type and unit id, and the unit id names the pages' header ids.

#include "catalog/Catalog.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

// Adds column rows for the user tables that have none, from their rowset's sysrscols
// rows, named from the name index where its leaf rows agree on a name. Returns how many
// tables were given columns.
int recoverLostColumns(const DatabaseFile& file, Catalog& catalog);

// Adds the units the owner index names for rowsets that own no unit of that type; their
// page pointers are unknown, so their pages are the mapped pages of their header ids.
// Returns how many units were added.
int recoverLostAllocationUnits(const DatabaseFile& file, Catalog& catalog);

}  // namespace orodorev
