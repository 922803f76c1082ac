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

std::string csvField(std::string_view text, bool isNull) {
  if (isNull) return {};
  if (!needsQuotes(text)) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    field += c;
    if (c == '"') field += '"';
  }
  return field + "\"";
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
  for (size_t k = 0; k < table.columns.size(); ++k) header += (k ? "," : "") + csvField(table.columns[k].name, false);
  return writeLine(header);
}

bool CsvExport::writeRow(const ExportRow& row) {
  line_.clear();
  for (size_t k = 0; k < row.values.size(); ++k) {
    if (k) line_ += ',';
    line_ += csvField(row.values[k].text, row.values[k].isNull);
  }
  return writeLine(line_);
}

bool CsvExport::writeLine(const std::string& line) {
  if (file_->write(line) && file_->write("\r\n")) return true;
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
