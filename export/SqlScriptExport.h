#pragma once
// A T-SQL script that rebuilds what was recovered: per table CREATE TABLE with its
// types, nullability, identity and primary key, then its rows as INSERT statements of
// at most 1000 rows; after the tables their foreign keys, checks and defaults; then the
// views, functions, procedures and triggers from their definition texts. Batches are
// separated by GO.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/FramePort.h"
#include "catalog/Catalog.h"
#include "export/ExportWriter.h"
#include "export/OutputFile.h"
#include "rows/ModuleValues.h"

namespace orodorev {

constexpr size_t kRowsPerInsert = 1000;

class SqlScriptExport : public ExportWriter {
 public:
  // The catalog and the definitions give constraints and modules when the tables are done.
  SqlScriptExport(std::string path, Catalog& catalog, Definitions& definitions, bool withModules = true);

  bool start() override;
  bool beginTable(const ExportTable& table) override;
  bool writeRow(const ExportRow& row) override;
  bool makesRowTexts() const override { return true; }
  // The row's values as a parenthesised list of literals.
  void rowText(const ExportRow& row, std::string& text) const override;
  // The list into the current INSERT, or a new one after 1000 rows.
  bool writeRowText(std::string_view text) override;
  bool endTable(bool complete) override;
  bool finish(bool complete) override;

  // CREATE TABLE of one table, ending with ";\nGO\n".
  static std::string createTable(const ExportTable& table);
  // CREATE TYPE of the alias types a table uses that are not in the set yet; adds them.
  static std::string createAliasTypes(const ExportTable& table, std::set<std::string>& created);

 private:
  bool put(std::string_view text);
  bool closeInsert();
  std::string constraints();
  std::string modules();

  OutputFile file_;
  Catalog& catalog_;
  Definitions& definitions_;
  bool withModules_;
  std::vector<ExportTable> written_;
  std::set<std::string> aliasTypes_;
  ExportTable table_;
  std::string qualifiedName_;
  std::string insertHead_;
  size_t rowsInStatement_ = 0;
  std::string text_;
};

// [schema].[table], or [table] where the catalog gives no owner.
std::string qualifiedName(const ExportTable& table);

}  // namespace orodorev
