#pragma once
// A destination of an export: a folder of CSV files, a T-SQL script, an SQLite file.
// It is fed table by table and row by row while the rows are decoded, so it never holds
// a table in memory. Whatever it writes is not final until finish(true): a stopped or
// failed export leaves nothing that claims to be complete.

#include <string>
#include <string_view>
#include <vector>

#include "export/ExportTable.h"
#include "rows/RowReader.h"

namespace orodorev {

struct ExportValue {
  std::string_view text;
  bool isNull = false;
};

struct ExportRow {
  const std::vector<ExportValue>& values;  // one per column of the table, in its order
  RowOrigin origin = RowOrigin::Live;
};

class ExportWriter {
 public:
  virtual ~ExportWriter() = default;
  // Each call returns false on failure, with the reason in error().
  virtual bool start() = 0;
  virtual bool beginTable(const ExportTable& table) = 0;
  virtual bool writeRow(const ExportRow& row) = 0;
  // A writer whose text of a row depends on the row alone has it made where the row is
  // decoded, on the decoding threads, several rows at once: rowText may read only what
  // beginTable set, and writeRowText writes such a text in row order, as writeRow would
  // have written the row.
  virtual bool makesRowTexts() const { return false; }
  virtual void rowText(const ExportRow&, std::string&) const {}
  virtual bool writeRowText(std::string_view) { return fail("this form writes no row texts"); }
  // complete: every row of the table was written.
  virtual bool endTable(bool complete) = 0;
  // complete: every table was written; otherwise the writer removes or plainly marks
  // what it wrote.
  virtual bool finish(bool complete) = 0;
  const std::string& error() const { return error_; }
  // Rows of the last table that the destination refused (a key or NOT NULL broken by
  // damaged values); they count as not written.
  virtual int64_t refusedRows() const { return 0; }

 protected:
  bool fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

 private:
  std::string error_;
};

}  // namespace orodorev
