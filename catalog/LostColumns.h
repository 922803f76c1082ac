#pragma once
// The columns of a table whose column rows are lost: the page of syscolpars that held
// them is missing (a backup that did not copy it) or failed to read. sysrscols still
// keeps the table's stored layout, every column with its type; syscolpars' name index
// keeps, in its leaf rows, each column's object id, number, column id and name.

#include "catalog/Catalog.h"
#include "storage/DatabaseFile.h"

namespace orodorev {

// Adds column rows for the user tables that have none, from their rowset's sysrscols
// rows, named from the name index where its leaf rows agree on a name. Returns how many
// tables were given columns.
int recoverLostColumns(const DatabaseFile& file, Catalog& catalog);

}  // namespace orodorev
