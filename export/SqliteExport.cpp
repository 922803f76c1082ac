#include "export/SqliteExport.h"

#include <charconv>
#include <cstdio>
#include <sqlite3.h>

#include "export/OutputFile.h"
#include "export/ValueForms.h"

namespace orodorev {

std::string sqliteQuoted(const std::string& name) {
  std::string text = "\"";
  for (char c : name) {
    text += c;
    if (c == '"') text += '"';
  }
  return text + "\"";
}

SqliteExport::SqliteExport(std::string path) : path_(std::move(path)), partialPath_(path_ + ".partial") {}

SqliteExport::~SqliteExport() {
  if (insert_) sqlite3_finalize(insert_);
  if (!db_) return;
  sqlite3_close(db_);
  std::remove(partialPath_.c_str());
}

const char* SqliteExport::columnType(const ExportColumn& column) {
  switch (valueClassOf(column.kind)) {
    case ValueClass::Integer: case ValueClass::Bit: return "INTEGER";
    case ValueClass::Approximate: return "REAL";
    case ValueClass::Binary: return "BLOB";
    default: return "TEXT";
  }
}

bool SqliteExport::failWithDatabase(const std::string& what) {
  return fail(what + ": " + partialPath_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

bool SqliteExport::execute(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::string reason = message ? message : "unknown error";
  sqlite3_free(message);
  return fail("cannot write " + partialPath_ + ": " + reason);
}

bool SqliteExport::start() {
  std::remove(partialPath_.c_str());
  // The connection is used by the exporting thread alone: it needs no locks of its own.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(partialPath_.c_str(), &db_, flags, nullptr) != SQLITE_OK)
    return failWithDatabase("cannot create");
  return execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
}

bool SqliteExport::beginTable(const ExportTable& table) {
  table_ = table;
  refused_ = 0;
  std::string create = "CREATE TABLE " + sqliteQuoted(table.name) + " (";
  std::string insert = "INSERT INTO " + sqliteQuoted(table.name) + " VALUES (";
  for (size_t k = 0; k < table.columns.size(); ++k) {
    // No NOT NULL: a value that could not be read is NULL here, and its row is kept.
    create += (k ? ", " : "") + sqliteQuoted(table.columns[k].name) + " " + columnType(table.columns[k]);
    insert += k ? ", ?" : "?";
  }
  if (!table.primaryKeyColumns.empty()) {
    create += ", PRIMARY KEY (";
    for (size_t k = 0; k < table.primaryKeyColumns.size(); ++k)
      create += (k ? ", " : "") + sqliteQuoted(table.primaryKeyColumns[k]);
    create += ")";
  }
  if (!execute(create + ");") || !execute("BEGIN;")) return false;
  if (sqlite3_prepare_v2(db_, (insert + ");").c_str(), -1, &insert_, nullptr) != SQLITE_OK)
    return failWithDatabase("cannot write");
  return true;
}

bool SqliteExport::bind(int index, const ExportColumn& column, const ExportValue& value) {
  std::string_view text = value.text;
  if (value.isNull) return sqlite3_bind_null(insert_, index) == SQLITE_OK;
  switch (valueClassOf(column.kind)) {
    case ValueClass::Integer: {
      int64_t number = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error == std::errc() && end == text.data() + text.size())
        return sqlite3_bind_int64(insert_, index, number) == SQLITE_OK;
      return sqlite3_bind_null(insert_, index) == SQLITE_OK;
    }
    case ValueClass::Bit:
      if (text == "True" || text == "False") return sqlite3_bind_int(insert_, index, text == "True") == SQLITE_OK;
      return sqlite3_bind_null(insert_, index) == SQLITE_OK;
    case ValueClass::Approximate:
      if (auto number = approximateValue(text)) return sqlite3_bind_double(insert_, index, *number) == SQLITE_OK;
      return sqlite3_bind_null(insert_, index) == SQLITE_OK;
    case ValueClass::Binary: {
      auto bytes = text.empty() ? std::nullopt : hexBytes(text);
      if (!bytes) return sqlite3_bind_null(insert_, index) == SQLITE_OK;
      // SQLite binds a null data pointer as NULL; an empty value is an empty blob.
      if (bytes->empty()) return sqlite3_bind_zeroblob(insert_, index, 0) == SQLITE_OK;
      return sqlite3_bind_blob64(insert_, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case ValueClass::Exact:
      if (!isDecimalText(text)) return sqlite3_bind_null(insert_, index) == SQLITE_OK;
      break;
    case ValueClass::DateTime: case ValueClass::Date: case ValueClass::Time: case ValueClass::DateTimeOffset: {
      if (text.empty() || text == " ") return sqlite3_bind_null(insert_, index) == SQLITE_OK;
      std::string iso = isoDateTime(text);
      return sqlite3_bind_text64(insert_, index, iso.data(), iso.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    default:
      break;
  }
  // The row's texts stay until the row is stepped.
  return sqlite3_bind_text64(insert_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteExport::writeRow(const ExportRow& row) {
  for (size_t k = 0; k < table_.columns.size(); ++k) {
    ExportValue value = k < row.values.size() ? row.values[k] : ExportValue{"", true};
    if (!bind(static_cast<int>(k + 1), table_.columns[k], value)) return failWithDatabase("cannot write");
  }
  int step = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  if (step == SQLITE_DONE) return true;
  if (step == SQLITE_CONSTRAINT) {
    ++refused_;
    return true;
  }
  return failWithDatabase("cannot write a row of " + table_.name + " to");
}

bool SqliteExport::endTable(bool complete) {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  return execute(complete ? "COMMIT;" : "ROLLBACK;");
}

bool SqliteExport::finish(bool complete) {
  if (insert_) {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
  }
  bool closed = db_ && sqlite3_close(db_) == SQLITE_OK;
  db_ = nullptr;
  if (!complete || !closed) {
    std::remove(partialPath_.c_str());
    return !complete || fail("cannot finish " + partialPath_);
  }
  if (std::rename(partialPath_.c_str(), path_.c_str()) != 0) {
    std::remove(partialPath_.c_str());
    return fail(systemError("cannot rename to", path_));
  }
  return true;
}

}  // namespace orodorev
