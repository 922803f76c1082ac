#pragma once
// What an export knows of one table: its name split into schema and table, the
// columns it writes with their stored types, and its primary key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/Catalog.h"

namespace orodorev {

struct ExportColumn {
  std::string name;
  int32_t kind = kChar;
  int32_t length = 0;  // stored bytes; -1 for a max type
  uint8_t precision = 0;
  uint8_t scale = 0;
  bool nullable = true;
  bool identity = false;
  int64_t identitySeed = 1;
  int64_t identityIncrement = 1;
  size_t valueIndex = 0;  // the column's place in a decoded row
  std::string aliasType;  // a user-defined alias of the system type, for example id for varchar(11)
};

struct ExportTable {
  int32_t objectId = 0;
  std::string name;        // as the catalog names it, for example dbo.Orders
  std::string schemaName;  // dbo; empty where the catalog gives no owner
  std::string tableName;   // Orders
  std::vector<ExportColumn> columns;
  std::string primaryKeyName;
  std::vector<std::string> primaryKeyColumns;  // in key order

  bool hasIdentity() const;
};

// The user tables of the catalog in object order.
std::vector<std::string> userTableNames(const Catalog& catalog);

// Describes a user table and leaves its schema prepared in the catalog, ready to be
// listed; nothing when the name is not a listable user table.
std::optional<ExportTable> describeTable(Catalog& catalog, const std::string& name);

}  // namespace orodorev
