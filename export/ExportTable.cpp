#include "export/ExportTable.h"

#include <algorithm>
#include <cstdio>

#include "browser/Definition.h"
#include "browser/RecordBrowser.h"

namespace orodorev {
namespace {

const char* const kSystemTypeNames[] = {
    "bigint", "binary", "bit", "char", "date", "datetime", "datetime2", "datetimeoffset", "decimal", "float",
    "geography", "geometry", "hierarchyid", "image", "int", "money", "nchar", "ntext", "numeric", "nvarchar",
    "real", "smalldatetime", "smallint", "smallmoney", "sql_variant", "sysname", "text", "time", "timestamp",
    "tinyint", "uniqueidentifier", "varbinary", "varchar", "xml"};

// The name a type text starts with when it is not one of the system types.
std::string aliasTypeOf(const std::string& typeText) {
  std::string name = typeText.substr(0, typeText.find('('));
  if (name.empty()) return name;
  for (const char* system : kSystemTypeNames)
    if (name == system) return {};
  return name;
}

void readIdentity(const std::string& text, ExportColumn& column) {
  long long seed = 1, increment = 1;
  if (std::sscanf(text.c_str(), "identity(%lld,%lld)", &seed, &increment) != 2) return;
  column.identity = true;
  column.identitySeed = seed;
  column.identityIncrement = increment;
}

std::vector<ExportColumn> exportColumns(const std::vector<ColumnDescriptor>& descriptors) {
  std::vector<ExportColumn> columns;
  for (size_t k = 0; k < descriptors.size(); ++k) {
    const ColumnDescriptor& d = descriptors[k];
    if (d.ordinal == kDroppedColumnOrdinal) continue;
    ExportColumn column;
    column.name = d.name;
    column.kind = d.kind;
    column.length = declaredLengthOf(d.typeText);
    column.precision = d.precision;
    column.scale = d.scale;
    column.nullable = d.nullable;
    column.valueIndex = k;
    column.aliasType = aliasTypeOf(d.typeText);
    readIdentity(d.identityText, column);
    columns.push_back(column);
  }
  return columns;
}

void splitName(ExportTable& table) {
  size_t dot = table.name.find('.');
  if (dot == std::string::npos) {
    table.tableName = table.name;
  } else {
    table.schemaName = table.name.substr(0, dot);
    table.tableName = table.name.substr(dot + 1);
  }
}

}  // namespace

bool ExportTable::hasIdentity() const {
  return std::any_of(columns.begin(), columns.end(), [](const ExportColumn& c) { return c.identity; });
}

std::vector<std::string> userTableNames(const Catalog& catalog) {
  std::vector<std::string> names;
  for (const ObjectRow& object : catalog.objects)
    if (object.type == "U " && std::find(names.begin(), names.end(), object.name) == names.end())
      names.push_back(object.name);
  return names;
}

std::optional<ExportTable> describeTable(Catalog& catalog, const std::string& name) {
  ObjectRow object = catalog.findObject(name, "U ");
  if (object.id == -1 || object.type != "U ") return std::nullopt;
  ExportTable table;
  table.objectId = object.id;
  table.name = name;
  splitName(table);
  for (const ObjectRow& key : catalog.objects) {
    if (key.parentId != object.id || key.type != "PK") continue;
    table.primaryKeyName = key.name;
    table.primaryKeyColumns = keyColumnNames(catalog, object, true);
    break;
  }
  auto descriptors = catalog.prepareObjectSchema(name, "U ", {});
  if (descriptors.empty() || !isListableTable(catalog)) return std::nullopt;
  table.columns = exportColumns(descriptors);
  return table;
}

}  // namespace orodorev
