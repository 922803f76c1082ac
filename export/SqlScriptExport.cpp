#include "export/SqlScriptExport.h"

#include <algorithm>
#include <map>

#include "export/ValueForms.h"

namespace orodorev {
namespace {

constexpr const char* kBatchEnd = "GO\n";

const ObjectRow* objectWithId(const Catalog& catalog, int32_t id) {
  for (const ObjectRow& object : catalog.objects)
    if (object.id == id) return &object;
  return nullptr;
}

std::string columnName(const Catalog& catalog, int32_t objectId, int32_t columnId) {
  for (const ColumnRow& column : catalog.columns)
    if (column.objectId == objectId && column.columnId == columnId) return column.name;
  return {};
}

std::string shortName(const ObjectRow& object) {
  size_t dot = object.name.find('.');
  return dot == std::string::npos ? object.name : object.name.substr(dot + 1);
}

std::string qualifiedObjectName(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return bracketed(name);
  return bracketed(name.substr(0, dot)) + "." + bracketed(name.substr(dot + 1));
}

std::string columnList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t k = 0; k < names.size(); ++k) list += (k ? ", " : "") + bracketed(names[k]);
  return list;
}

bool endsWithNewline(const std::string& text) { return !text.empty() && text.back() == '\n'; }

}  // namespace

std::string qualifiedName(const ExportTable& table) {
  if (table.schemaName.empty()) return bracketed(table.tableName);
  return bracketed(table.schemaName) + "." + bracketed(table.tableName);
}

SqlScriptExport::SqlScriptExport(std::string path, Catalog& catalog, Definitions& definitions, bool withModules)
    : file_(std::move(path)), catalog_(catalog), definitions_(definitions), withModules_(withModules) {}

bool SqlScriptExport::put(std::string_view text) {
  if (file_.write(text)) return true;
  return fail(systemError("cannot write", file_.partialPath()));
}

bool SqlScriptExport::start() {
  std::string reason;
  if (!file_.open(reason)) return fail(reason);
  return put("-- Tables, rows, constraints and modules recovered from a SQL Server data file.\n"
             "SET NOCOUNT ON;\n" + std::string(kBatchEnd));
}

std::string SqlScriptExport::createTable(const ExportTable& table) {
  std::string text = "CREATE TABLE " + qualifiedName(table) + " (\n";
  for (size_t k = 0; k < table.columns.size(); ++k) {
    const ExportColumn& column = table.columns[k];
    std::string type = column.aliasType.empty() ? sqlTypeName(column) : "[dbo]." + bracketed(column.aliasType);
    text += "  " + bracketed(column.name) + " " + type;
    if (column.identity)
      text += " IDENTITY(" + std::to_string(column.identitySeed) + "," + std::to_string(column.identityIncrement) + ")";
    text += column.nullable ? " NULL" : " NOT NULL";
    if (k + 1 < table.columns.size() || !table.primaryKeyColumns.empty()) text += ",";
    text += "\n";
  }
  if (!table.primaryKeyColumns.empty()) {
    std::string name = table.primaryKeyName;
    size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    text += "  CONSTRAINT " + bracketed(name) + " PRIMARY KEY (" + columnList(table.primaryKeyColumns) + ")\n";
  }
  return text + ");\n" + kBatchEnd;
}

std::string SqlScriptExport::createAliasTypes(const ExportTable& table, std::set<std::string>& created) {
  std::string text;
  for (const ExportColumn& column : table.columns) {
    if (column.aliasType.empty() || !created.insert(column.aliasType).second) continue;
    text += "CREATE TYPE [dbo]." + bracketed(column.aliasType) + " FROM " + sqlTypeName(column) + ";\n" + kBatchEnd;
  }
  return text;
}

bool SqlScriptExport::beginTable(const ExportTable& table) {
  table_ = table;
  qualifiedName_ = qualifiedName(table);
  std::vector<std::string> names;
  for (const ExportColumn& column : table.columns) names.push_back(column.name);
  insertHead_ = "INSERT INTO " + qualifiedName_ + " (" + columnList(names) + ") VALUES\n";
  rowsInStatement_ = 0;
  std::string text = createAliasTypes(table, aliasTypes_) + createTable(table);
  if (table.hasIdentity()) text += "SET IDENTITY_INSERT " + qualifiedName_ + " ON;\n";
  return put(text);
}

bool SqlScriptExport::writeRow(const ExportRow& row) {
  text_.clear();
  rowText(row, text_);
  return writeRowText(text_);
}

void SqlScriptExport::rowText(const ExportRow& row, std::string& text) const {
  text += "(";
  for (size_t k = 0; k < row.values.size() && k < table_.columns.size(); ++k) {
    if (k) text += ", ";
    text += sqlLiteral(table_.columns[k], row.values[k]);
  }
  text += ")";
}

bool SqlScriptExport::writeRowText(std::string_view text) {
  if (rowsInStatement_ == kRowsPerInsert) {
    if (!put(";\n")) return false;
    rowsInStatement_ = 0;
  }
  if (!put(rowsInStatement_ == 0 ? std::string_view(insertHead_) : ",\n")) return false;
  ++rowsInStatement_;
  return put(text);
}

bool SqlScriptExport::closeInsert() {
  std::string text = rowsInStatement_ > 0 ? ";\n" : "";
  rowsInStatement_ = 0;
  if (table_.hasIdentity()) text += "SET IDENTITY_INSERT " + qualifiedName_ + " OFF;\n";
  return put(text + kBatchEnd);
}

bool SqlScriptExport::endTable(bool complete) {
  bool closed = closeInsert();
  if (complete && closed) written_.push_back(table_);
  return closed;
}

// Foreign keys whose both tables were written, then checks and defaults of the written
// tables, with their stored definition texts.
std::string SqlScriptExport::constraints() {
  std::map<int32_t, const ExportTable*> tables;
  for (const ExportTable& table : written_) tables[table.objectId] = &table;
  std::map<int32_t, std::vector<std::pair<std::string, std::string>>> foreignColumns;  // key -> (column, referenced)
  std::map<int32_t, int32_t> referencedTable;
  for (const ObjectRefRow& ref : catalog_.references) {
    if (ref.refClass == 27) referencedTable[ref.dependentId] = ref.independentId;
    if (ref.refClass == 28) {
      auto& pairs = foreignColumns[ref.dependentId];
      if (pairs.size() < static_cast<size_t>(std::max(ref.dependentSubId, 0))) pairs.resize(static_cast<size_t>(ref.dependentSubId));
      if (ref.dependentSubId >= 1) pairs[static_cast<size_t>(ref.dependentSubId - 1)].first = columnName(catalog_, ref.independentId, ref.independentSubId);
    }
  }
  for (const ObjectRefRow& ref : catalog_.references) {
    if (ref.refClass != 29 || ref.dependentSubId < 1) continue;
    auto& pairs = foreignColumns[ref.dependentId];
    if (pairs.size() < static_cast<size_t>(ref.dependentSubId)) pairs.resize(static_cast<size_t>(ref.dependentSubId));
    pairs[static_cast<size_t>(ref.dependentSubId - 1)].second = columnName(catalog_, ref.independentId, ref.independentSubId);
  }

  std::string text;
  for (const ObjectRow& object : catalog_.objects) {
    auto table = tables.find(object.parentId);
    if (table == tables.end()) continue;
    std::string alter = "ALTER TABLE " + qualifiedName(*table->second) + " WITH NOCHECK ADD CONSTRAINT " +
                        bracketed(shortName(object));
    if (object.type == "F ") {
      auto target = referencedTable.find(object.id);
      const ObjectRow* referenced = target == referencedTable.end() ? nullptr : objectWithId(catalog_, target->second);
      const auto& pairs = foreignColumns[object.id];
      bool known = referenced && tables.count(referenced->id) && !pairs.empty() &&
                   std::all_of(pairs.begin(), pairs.end(), [](const auto& p) { return !p.first.empty() && !p.second.empty(); });
      if (!known) {
        text += "-- foreign key " + object.name + ": its columns or referenced table were not recovered\n";
        continue;
      }
      std::vector<std::string> own, theirs;
      for (const auto& [column, referencedColumn] : pairs) {
        own.push_back(column);
        theirs.push_back(referencedColumn);
      }
      text += alter + " FOREIGN KEY (" + columnList(own) + ") REFERENCES " + qualifiedObjectName(referenced->name) +
              " (" + columnList(theirs) + ");\n";
    } else if (object.type == "C ") {
      std::string definition = definitions_.text(std::to_string(object.id));
      if (definition.empty()) continue;
      text += alter + " CHECK " + definition + ";\n";
    } else if (object.type == "D ") {
      std::string definition = definitions_.text(std::to_string(object.id));
      std::string column;
      for (const ColumnRow& row : catalog_.columns)
        if (row.objectId == object.parentId && row.defaultObjectId == object.id) column = row.name;
      if (definition.empty() || column.empty()) {
        text += "-- default " + object.name + ": its column or definition was not recovered\n";
        continue;
      }
      std::string add = "ALTER TABLE " + qualifiedName(*table->second) + " ADD CONSTRAINT " + bracketed(shortName(object));
      text += add + " DEFAULT " + definition + " FOR " + bracketed(column) + ";\n";
    }
  }
  return text.empty() ? text : text + kBatchEnd;
}

// Functions, views, procedures and triggers, each its own batch, as their texts stand.
std::string SqlScriptExport::modules() {
  std::string text;
  for (const char* type : {"FN", "IF", "TF", "V ", "P ", "TR"}) {
    for (const ObjectRow& object : catalog_.objects) {
      if (object.type != type) continue;
      std::string definition = definitions_.text(std::to_string(object.id));
      if (definition.empty()) continue;
      text += definition + (endsWithNewline(definition) ? "" : "\n") + kBatchEnd;
    }
  }
  return text;
}

bool SqlScriptExport::finish(bool complete) {
  bool written = !complete || (put(constraints()) && (!withModules_ || put(modules())));
  std::string reason;
  bool closed = file_.close(complete && written, reason);
  if (complete && written && !closed) return fail(reason);
  return complete ? closed : true;
}

}  // namespace orodorev
