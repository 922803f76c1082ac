// The command line end to end on a small database file: every command a user runs on a
// file, its output writers included (JSON, CSV, T-SQL, SQLite), with the command line's
// own parsing. A command that an unexpected error ends is a finding, as a crash is.
//
// With option bit 32 the commands read the file as a backup of it instead (bit 64: a
// compressed one), as a user opens a .bak.
//
// Input: u8 options | page set

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "cli/CommandLine.h"
#include "fuzz/FuzzInput.h"
#include "run/DatabaseOpening.h"
#include "storage/DatabaseFile.h"
#include "tools/DataFileBackup.h"

using namespace orodorev;

namespace {

constexpr size_t kMaxTables = 4;

// What the commands print goes nowhere: only what they do to the process counts.
class Silence {
 public:
  Silence() : out_(std::cout.rdbuf(&sink_)), err_(std::cerr.rdbuf(&sink_)) {}
  ~Silence() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }

 private:
  class Sink : public std::streambuf {
   protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  };
  Sink sink_;
  std::streambuf* out_;
  std::streambuf* err_;
};

const std::string& outputFolder() {
  static const std::string folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("orodorev-fuzz-commands-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

void run(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "orodorev-cli");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  if (cli::runCommandLine(static_cast<int>(argv.size()), argv.data()) == cli::kExitUnexpectedError) std::abort();
}

// The user tables the file's catalog lists, at most a few.
std::vector<std::string> tableNames(const std::string& path) {
  HeadlessFrame frame;
  frame.setRecording(false);
  OpenedDatabaseFile opened = openDatabaseFile(path, false, frame);
  if (!opened.file) return {};
  DatabaseFile& file = *opened.file;
  Catalog catalog(&file);
  loadCatalog(file, catalog, path);
  std::vector<std::string> names;
  for (const ObjectRow& object : catalog.objects)
    if (object.type == "U " && !object.name.empty() && names.size() < kMaxTables) names.push_back(object.name);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  uint8_t bits = input.u8();
  fuzz::applyOptions(fuzz::decodeOptions(bits));
  if (fuzz::memoryFile().assign(input.rest()).empty()) return 0;
  std::string path = fuzz::memoryFile().path();
  if (bits & 32) {
    sample::BackupMediaOptions media;
    media.compressed = (bits & 64) != 0;
    path = outputFolder() + "/input.bak";
    try {
      sample::writeDataFileBackup(fuzz::memoryFile().path(), path, media, sample::BackupSetOptions{});
    } catch (const std::exception&) {
      return 0;
    }
  }
  std::vector<std::string> deleted;
  if (bits & 1) deleted = {"--show-deleted", "--show-advanced-deleted", "--mark-deleted"};

  Silence silence;
  run({"info", "--json", path});
  run({"objects", "--json", path});
  run({"tables", "--json", path});
  run({"scan", path});
  run({"check", "--json", path});
  for (const std::string& table : tableNames(path)) {
    run({"schema", "--json", path, table});
    std::vector<std::string> rows{"rows", "--json", path, table};
    rows.insert(rows.end(), deleted.begin(), deleted.end());
    run(rows);
  }
  const std::string folder = outputFolder() + "/exports";
  std::filesystem::remove_all(folder);
  for (const char* format : {"csv", "sql", "sqlite"}) {
    std::string out = std::string(format) == "csv" ? folder + "/csv" : folder + "/export." + format;
    std::vector<std::string> exportCommand{"export", path, "--format", format, "--out", out};
    if (bits & 1) exportCommand.insert(exportCommand.end(), {"--show-deleted", "--mark-deleted"});
    run(exportCommand);
  }
  return 0;
}
