/*
 * Adds the objects, tables and schema subcommands, each reading one primary data file through
 * openCatalog. Every command builds its result as ordered JSON first, then prints it either as
 * indented JSON or as tab-separated lines through printRow, whose columns follow the order in
 * which the keys were inserted. schema either lists the column descriptors and constraints of one
 * object or, with --sql, passes tables to printCreateTables for CREATE statements from the SQL
 * script export. Errors go to standard error and return the exit codes from CliFrame.
 */
#include "cli/CatalogCommands.h"

#include <iostream>
#include <set>
#include <nlohmann/json.hpp>

#include "cli/CliFrame.h"
#include "cli/JsonLine.h"
#include "cli/OpenDatabase.h"
#include "export/SqlScriptExport.h"

namespace orodorev::cli {
namespace {

using Json = nlohmann::ordered_json;

struct CatalogOptions {
  std::string path;
  std::string name;
  // Type codes are two characters, so a user table is "U" followed by a space, and the default
  // keeps that space.
  std::string type = "U ";
  bool json = false;
  bool sql = false;
};

Json objectJson(const ObjectRow& object) {
  return {{"id", object.id},
          {"name", object.name},
          {"type", object.type},
          {"parent_id", object.parentId},
          {"schema_id", object.schemaId}};
}

Json columnJson(const ColumnDescriptor& d) {
  return {{"column_id", d.columnId},     {"name", d.name},
          {"type_text", d.typeText},     {"kind", d.kind},
          {"nullable", d.nullable},      {"sparse", d.sparse},
          {"primary_key", d.primaryKey}, {"unique", d.uniqueIndex || d.uniqueConstraint},
          {"ordinal", d.ordinal},        {"has_layout", d.hasLayout},
          {"leaf_offset", d.leafOffset}, {"null_bit", d.nullBit},
          {"identity", d.identityText}};
}

// Strings print bare, without quotes; numbers, booleans, null and nested values print as their
// JSON text, so null shows as "null".
std::string plain(const Json& value) { return value.is_string() ? value.get<std::string>() : jsonText(value); }

// Values print without their keys, so text output has no header line and relies on the fixed key
// order of objectJson, columnJson and the other builders.
void printRow(const Json& row) {
  bool first = true;
  for (const auto& [key, value] : row.items()) {
    std::cout << (first ? "" : "\t") << plain(value);
    first = false;
  }
  std::cout << '\n';
}

int printObjects(const CatalogOptions& options) {
  auto loaded = openCatalog(options.path);
  if (!loaded) return kExitInputUnreadable;
  Json objects = Json::array();
  for (const ObjectRow& object : loaded->catalog->objects) objects.push_back(objectJson(object));
  if (options.json) {
    std::cout << jsonText(objects, 2) << '\n';
  } else {
    for (const Json& object : objects) printRow(object);
  }
  return kExitOk;
}

// CREATE TABLE statements of one user table or of all, as the T-SQL export writes them.
int printCreateTables(Catalog& catalog, const std::string& name) {
  // An empty name means every user table; otherwise only the one given.
  std::vector<std::string> names = name.empty() ? userTableNames(catalog) : std::vector<std::string>{name};
  // One set serves the whole loop and goes by reference to every createAliasTypes call.
  std::set<std::string> aliasTypes;
  for (const std::string& table : names) {
    std::optional<ExportTable> described = describeTable(catalog, table);
    // The first unknown name ends the command with an error, after the statements for earlier
    // tables are already printed.
    if (!described) {
      std::cerr << "no user table named " << table << '\n';
      return kExitInputUnreadable;
    }
    std::cout << SqlScriptExport::createAliasTypes(*described, aliasTypes) << SqlScriptExport::createTable(*described);
  }
  return kExitOk;
}

// The user tables with the number of rows the catalog counts for each, one a line.
int printTables(const CatalogOptions& options) {
  auto loaded = openCatalog(options.path);
  if (!loaded) return kExitInputUnreadable;
  const Catalog& catalog = *loaded->catalog;
  Json tables = Json::array();
  for (const ObjectRow& object : catalog.objects) {
    if (object.type != "U ") continue;
    // rowCountOf may give no count; the entry then holds null, which text mode prints as an empty
    // second column.
    auto rows = catalog.rowCountOf(object.id);
    tables.push_back({{"name", object.name}, {"rows", rows ? Json(*rows) : Json(nullptr)}});
  }
  if (options.json) {
    std::cout << jsonText(tables, 2) << '\n';
  } else {
    for (const Json& table : tables)
      std::cout << table["name"].get<std::string>() << '\t' << (table["rows"].is_null() ? "" : jsonText(table["rows"]))
                << '\n';
  }
  return kExitOk;
}

int printSchema(const CatalogOptions& options) {
  // Without --sql a NAME is required; --sql alone covers every user table.
  if (!options.sql && options.name.empty()) {
    std::cerr << "schema needs a NAME (or --sql for every user table)\n";
    return kExitUsage;
  }
  auto loaded = openCatalog(options.path);
  if (!loaded) return kExitInputUnreadable;
  Catalog& catalog = *loaded->catalog;
  if (options.sql && options.name.empty()) return printCreateTables(catalog, {});
  // The last argument only words the lookup's error, naming a user table when --sql is set.
  auto object = findNamedObject(catalog, options.name, options.type, options.sql ? "user table" : "object");
  if (!object) return kExitInputUnreadable;
  if (options.sql) return printCreateTables(catalog, object->name);
  // catalog.schema is read right after this call, for the object and its constraints.
  auto descriptors = catalog.prepareObjectSchema(object->name, object->type, {});
  Json out = {{"object", objectJson(catalog.schema.object)}};
  // Columns that exist only in the physical record (a uniquifier, a dropped column)
  // have no name and no value; they are listed apart.
  Json columns = Json::array();
  Json layoutOnly = Json::array();
  for (const ColumnDescriptor& d : descriptors)
    (d.ordinal == kDroppedColumnOrdinal ? layoutOnly : columns).push_back(columnJson(d));
  out["columns"] = columns;
  out["layout_only_columns"] = layoutOnly;
  Json constraints = Json::array();
  for (const ConstraintEntry& c : catalog.schema.constraints)
    constraints.push_back({{"name", c.name}, {"type", c.type}, {"id", c.id}});
  out["constraints"] = constraints;
  if (options.json) {
    std::cout << jsonText(out, 2) << '\n';
    return kExitOk;
  }
  // Text output is the object line, then the named columns, the layout-only columns and the
  // constraints, all in the same tab-separated form with nothing marking where one group ends.
  printRow(out["object"]);
  for (const Json& column : out["columns"]) printRow(column);
  for (const Json& column : out["layout_only_columns"]) printRow(column);
  for (const Json& constraint : out["constraints"]) printRow(constraint);
  return kExitOk;
}

}  // namespace

void addCatalogCommands(CLI::App& app, int& exitCode) {
  // Each subcommand gets its own options object in a shared_ptr, because its callback runs during
  // parsing after this function has returned.
  auto objects = std::make_shared<CatalogOptions>();
  CLI::App* objectsCommand = app.add_subcommand("objects", "the catalog's objects: id, name, type, parent, schema");
  objectsCommand->add_option("FILE", objects->path, "primary data file (.mdf)")->required();
  objectsCommand->add_flag("--json", objects->json, "print JSON");
  objectsCommand->callback([objects, &exitCode] { exitCode = printObjects(*objects); });

  auto tables = std::make_shared<CatalogOptions>();
  CLI::App* tablesCommand = app.add_subcommand("tables", "the user tables with their row counts from the catalog");
  tablesCommand->add_option("FILE", tables->path, "primary data file (.mdf)")->required();
  tablesCommand->add_flag("--json", tables->json, "print JSON");
  tablesCommand->callback([tables, &exitCode] { exitCode = printTables(*tables); });

  auto schema = std::make_shared<CatalogOptions>();
  CLI::App* schemaCommand = app.add_subcommand("schema", "the column descriptors and constraints of an object");
  schemaCommand->add_option("FILE", schema->path, "primary data file (.mdf)")->required();
  schemaCommand->add_option("NAME", schema->name, "object name, e.g. dbo.Orders or orders");
  // The code goes to findNamedObject as typed, trailing space included.
  schemaCommand->add_option("--type", schema->type, "two-character type code, \"U \" by default");
  schemaCommand->add_flag("--json", schema->json, "print JSON");
  schemaCommand->add_flag("--sql", schema->sql, "CREATE TABLE statements of the table, or of every user table");
  schemaCommand->callback([schema, &exitCode] { exitCode = printSchema(*schema); });
}

}  // namespace orodorev::cli
