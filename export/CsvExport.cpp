#include "export/CsvExport.h"

#include <cerrno>
#include <sys/stat.h>

namespace orodorev {
namespace {

bool needsQuotes(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return true;
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void appendCsvField(std::string& out, std::string_view text, bool isNull) {
  if (isNull) return;
  if (!needsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
    out.append(text.data(), quote + 1);
    out += '"';
  }
  out += text;
  out += '"';
}

std::string csvField(std::string_view text, bool isNull) {
  std::string field;
  appendCsvField(field, text, isNull);
  return field;
}

std::string CsvExport::fileNameFor(const std::string& tableName) {
  std::string name;
  for (char c : tableName) name += (c == '/' || c == '\\' || c == ':' || c == '\0') ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name + ".csv";
}

bool CsvExport::start() {
  if (!singleFile_.empty()) return true;
  if (::mkdir(folder_.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    if (::stat(folder_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
  }
  return fail(systemError("cannot create the folder", folder_));
}

bool CsvExport::beginTable(const ExportTable& table) {
  file_ = std::make_unique<OutputFile>(singleFile_.empty() ? folder_ + "/" + fileNameFor(table.name) : singleFile_);
  std::string reason;
  if (!file_->open(reason)) return fail(reason);
  std::string header;
  for (size_t k = 0; k < table.columns.size(); ++k) {
    if (k) header += ',';
    appendCsvField(header, table.columns[k].name, false);
  }
  return writeRowText(header + "\r\n");
}

bool CsvExport::writeRow(const ExportRow& row) {
  line_.clear();
  rowText(row, line_);
  return writeRowText(line_);
}

void CsvExport::rowText(const ExportRow& row, std::string& text) const {
  for (size_t k = 0; k < row.values.size(); ++k) {
    if (k) text += ',';
    appendCsvField(text, row.values[k].text, row.values[k].isNull);
  }
  text += "\r\n";
}

bool CsvExport::writeRowText(std::string_view text) {
  if (file_->write(text)) return true;
  return fail(systemError("cannot write", file_->partialPath()));
}

bool CsvExport::endTable(bool complete) {
  if (!file_) return false;
  std::string reason;
  bool closed = file_->close(complete, reason);
  file_.reset();
  if (!closed && complete) return fail(reason);
  return closed || !complete;
}

}  // namespace orodorev
