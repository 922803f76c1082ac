#pragma once
// CSV files (RFC 4180), one per table in a folder: UTF-8, CR LF line ends, a header line
// of column names, fields quoted where they hold a comma, a quote, a line break or
// blanks at either end. NULL is an empty unquoted field, the empty string "". Values
// are the texts the records view shows (binary as 0x and hex digits).

#include <memory>
#include <string>

#include "export/ExportWriter.h"
#include "export/OutputFile.h"

namespace orodorev {

class CsvExport : public ExportWriter {
 public:
  // One file per table in the folder (made when missing).
  explicit CsvExport(std::string folder) : folder_(std::move(folder)) {}
  // One table into one file.
  static CsvExport toFile(std::string path) {
    CsvExport csv("");
    csv.singleFile_ = std::move(path);
    return csv;
  }

  bool start() override;
  bool beginTable(const ExportTable& table) override;
  bool writeRow(const ExportRow& row) override;
  bool makesRowTexts() const override { return true; }
  // The row's fields and its CR LF.
  void rowText(const ExportRow& row, std::string& text) const override;
  bool writeRowText(std::string_view text) override;
  bool endTable(bool complete) override;
  bool finish(bool) override { return true; }

  // The file a table is written to: its name with characters unsafe in file names replaced.
  static std::string fileNameFor(const std::string& tableName);

 private:
  std::string folder_;
  std::string singleFile_;
  std::unique_ptr<OutputFile> file_;
  std::string line_;
};

// One CSV field.
std::string csvField(std::string_view text, bool isNull);
void appendCsvField(std::string& out, std::string_view text, bool isNull);

}  // namespace orodorev
