#pragma once
// An SQLite database file: one table per user table, named as the catalog names it
// ("dbo.Orders"), with its primary key, filled in one transaction per table. Values
// are typed: whole numbers and bit as INTEGER, float and real as REAL, binary values as
// BLOB, decimal, numeric, money and smallmoney as TEXT holding the exact decimal
// number, dates and times as ISO-8601 TEXT, everything else as TEXT. Columns carry no
// NOT NULL, so that a row with a value that could not be read is kept, that value NULL.

#include <string>
#include <vector>

#include "export/ExportWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orodorev {

class SqliteExport : public ExportWriter {
 public:
  explicit SqliteExport(std::string path);
  ~SqliteExport() override;
  SqliteExport(const SqliteExport&) = delete;
  SqliteExport& operator=(const SqliteExport&) = delete;

  bool start() override;
  bool beginTable(const ExportTable& table) override;
  bool writeRow(const ExportRow& row) override;
  bool endTable(bool complete) override;
  bool finish(bool complete) override;
  int64_t refusedRows() const override { return refused_; }

  // The declared SQLite type of a column: INTEGER, REAL, BLOB or TEXT.
  static const char* columnType(const ExportColumn& column);

 private:
  bool execute(const std::string& sql);
  bool failWithDatabase(const std::string& what);
  bool bind(int index, const ExportColumn& column, const ExportValue& value);

  std::string path_;
  std::string partialPath_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  ExportTable table_;
  int64_t refused_ = 0;
};

// "name" with inner quotes doubled.
std::string sqliteQuoted(const std::string& name);

}  // namespace orodorev
