// Backups read as databases through the command line: a generated database backed up
// whole, compressed or not, as the later of two sets in one file and striped over two
// files, lists every table's rows exactly as its data file does; `restore` writes that
// file back; a second set is reached with --backup-set and the stripes with --with.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "app/ApplicationState.h"
#include "cli/CommandLine.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "tests/BackupTestSupport.h"
#include "tests/TestFiles.h"
#include "tools/BackupWriter.h"
#include "tools/DataFileBackup.h"
#include "tools/LargeDatabase.h"
#include "tools/SampleDatabase.h"

namespace orodorev {
namespace {

using test::PageBytes;

// Exit code of one command line run, with everything it wrote to standard output and standard
// error.
struct CliRun {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// Runs the command line in process. The program name goes in front as argv[0], and argv points
// into args, which lives until the call returns. Standard output and error are swapped for string
// buffers and restored once the call returns. The application state is then reset, so the next run
// starts clean.
CliRun runCli(std::vector<std::string> args) {
  args.insert(args.begin(), "orodorev-cli");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  int code = cli::runCommandLine(static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  resetApplicationState();
  return {code, out.str(), err.str()};
}

// Runs "tables" with the options after the path. The text before each output line's first tab is a
// table name, so names come back in listing order. A failed run is recorded but still returns
// whatever was printed.
std::vector<std::string> tableNames(const std::string& path, std::vector<std::string> options = {}) {
  options.insert(options.begin(), {"tables", path});
  CliRun run = runCli(options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

// Every row of one table as JSON, with the options placed after the table name.
std::string allRows(const std::string& path, const std::string& table, std::vector<std::string> options = {}) {
  options.insert(options.begin(), {"rows", "--all", "--json", path, table});
  CliRun run = runCli(options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The listings agree line for line; a difference names its first line, not the whole text.
void expectSameListing(const std::string& actual, const std::string& expected, const std::string& table) {
  // Counts are checked first. Only the lines both listings share are compared, and each line is
  // cut to 300 characters in the message.
  std::vector<std::string> got = linesOf(actual), wanted = linesOf(expected);
  EXPECT_EQ(got.size(), wanted.size()) << table;
  for (size_t n = 0; n < std::min(got.size(), wanted.size()); ++n) {
    if (got[n] == wanted[n]) continue;
    ADD_FAILURE() << table << " line " << n << ":\n  " << got[n].substr(0, 300) << "\nexpected\n  " << wanted[n].substr(0, 300);
    return;
  }
}

// Every table of the data file lists the same rows from the backup, and there are rows.
void expectSameRows(const std::string& dataFile, const std::string& backup, const std::vector<std::string>& options = {}) {
  // The options reach only the backup's runs; the data file is always read without them. Table
  // names must match in the same order.
  std::vector<std::string> tables = tableNames(dataFile);
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(tableNames(backup, options), tables);
  size_t rowBytes = 0;
  for (const std::string& table : tables) {
    std::string expected = allRows(dataFile, table);
    rowBytes += expected.size();
    expectSameListing(allRows(backup, table, options), expected, table);
  }
  // rowBytes sums the data file's listings, so two empty listings cannot pass as equal.
  EXPECT_GT(rowBytes, 500u);
}

// Cuts the file into whole pages, dropping a trailing partial page. It keeps the pages whose first
// byte is 1, the first byte generatedPages gives every page it makes.
std::vector<PageBytes> pagesOf(const std::string& dataFile) {
  std::vector<uint8_t> file = test::readWholeFile(dataFile);
  std::vector<PageBytes> pages;
  for (size_t at = 0; at + kPageSize <= file.size(); at += kPageSize)
    if (file[at] == 1) pages.emplace_back(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + kPageSize));
  return pages;
}

// One backup medium. The name becomes the test name suffix; block size and compression go to the
// writer.
struct Media {
  const char* name;
  int64_t blockSize;
  bool compressed;
};

class BackupDatabaseTest : public ::testing::Test {
 protected:
  // Builds both data files once for the whole suite in a shared folder: Generated.mdf of 8 << 20 =
  // 8,388,608 bytes with 150 rows per table, and Sample.mdf. Tests write their backups in their
  // own dir.
  static void SetUpTestSuite() {
    folder_ = new test::TempDir;
    sample::LargeDatabaseOptions options;
    options.path = folder_->path() + "/Generated.mdf";
    options.sizeBytes = int64_t{8} << 20;
    options.rowsPerTable = 150;
    sample::writeLargeDatabase(options);
    sample::writeSampleDatabase(folder_->path() + "/Sample.mdf");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override { resetApplicationState(); }

  // Medium of the TEST_F cases; WholeBackupTest overrides it with its parameter.
  virtual Media medium() const { return {"Blocks1024", 1024, false}; }
  // Only the first byte of the media set id is set; the other bytes keep the defaults of
  // BackupMediaOptions.
  sample::BackupMediaOptions media() const {
    sample::BackupMediaOptions options;
    options.blockSize = medium().blockSize;
    options.compressed = medium().compressed;
    options.mediaSetId[0] = 0x33;
    return options;
  }
  // The set as a backup of this data file: the file list gives its size.
  sample::BackupSetOptions setOf(const std::string& dataFile) const {
    // Starts from the fixture's default set, whose file list must not be empty for front().
    sample::BackupSetOptions options = set;
    options.files.front().sizeBytes = static_cast<int64_t>(std::filesystem::file_size(dataFile));
    return options;
  }
  std::string generated() const { return folder_->path() + "/Generated.mdf"; }
  std::string sampleFile() const { return folder_->path() + "/Sample.mdf"; }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static test::TempDir* folder_;
  // A member of the fixture, so each test gets its own folder.
  test::TempDir dir;
  sample::BackupSetOptions set;
};

test::TempDir* BackupDatabaseTest::folder_ = nullptr;

// A backup cut short keeps the pages before the cut: the catalog still reads, the loss is
// told with its place and size, and no table lists more rows than its data file has.
TEST_F(BackupDatabaseTest, CutBackupSaysWhatItLost) {
  // The size is multiplied before it is divided: a 1,000,000-byte backup is cut to 6,000,000 / 10
  // = 600,000 bytes.
  sample::writeDataFileBackup(generated(), path("whole.bak"), media(), set);
  std::filesystem::copy_file(path("whole.bak"), path("cut.bak"));
  std::filesystem::resize_file(path("cut.bak"), std::filesystem::file_size(path("whole.bak")) * 6 / 10);
  CliRun tables = runCli({"tables", path("cut.bak")});
  // Damage is a warning, not a failure. The catalog still lists with exit code 0 while standard
  // error names the file and the byte.
  ASSERT_EQ(tables.exitCode, 0) << tables.err;
  EXPECT_NE(tables.err.find("Backup damaged: " + path("cut.bak") + " at byte "), std::string::npos) << tables.err;
  EXPECT_NE(tables.err.find("pages lost"), std::string::npos) << tables.err;
  size_t fewer = 0;
  for (const std::string& table : tableNames(generated())) {
    std::vector<std::string> whole = linesOf(allRows(generated(), table));
    // Rows read past the damage are checked only as members of the data file's listing; order and
    // duplicates are not checked.
    std::vector<std::string> kept = linesOf(allRows(path("cut.bak"), table, {"--skip-damaged"}));
    std::set<std::string> known(whole.begin(), whole.end());
    for (const std::string& line : kept) ASSERT_TRUE(known.count(line)) << table << ": " << line.substr(0, 200);
    // The comparison counts 1 for each table that lost rows. At least one must, which shows the
    // cut reached table data.
    fewer += kept.size() < whole.size();
  }
  EXPECT_GT(fewer, 0u);
}

// Whole backups uncompressed and compressed; the other cases on one medium, the reader's
// own tests holding their pages on the others.
class WholeBackupTest : public BackupDatabaseTest, public ::testing::WithParamInterface<Media> {
 protected:
  // Takes the medium from the test parameter, so the helpers inherited from BackupDatabaseTest use
  // it.
  Media medium() const override { return GetParam(); }
};

TEST_P(WholeBackupTest, ListsTheRowsOfItsDataFile) {
  sample::writeDataFileBackup(generated(), path("whole.bak"), media(), set);
  expectSameRows(generated(), path("whole.bak"));
}

TEST_F(BackupDatabaseTest, RestoreWritesTheDataFileBack) {
  sample::writeDataFileBackup(generated(), path("whole.bak"), media(), set);
  // The test expects the restored file as out/Sample.mdf, of the data file's exact size and
  // listing the same rows.
  CliRun restored = runCli({"restore", path("whole.bak"), "--out", path("out")});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  std::string file = path("out/Sample.mdf");
  ASSERT_TRUE(std::filesystem::exists(file)) << restored.out;
  EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(generated()));
  expectSameRows(generated(), file);

  // A second restore into the same folder fails and points at --force, which makes it succeed.
  // Afterwards the folder may hold nothing but .mdf files.
  CliRun again = runCli({"restore", path("whole.bak"), "--out", path("out")});
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_EQ(runCli({"restore", path("whole.bak"), "--out", path("out"), "--force"}).exitCode, 0);
  for (const auto& entry : std::filesystem::directory_iterator(path("out")))
    EXPECT_EQ(entry.path().extension(), ".mdf") << entry.path();
}

TEST_F(BackupDatabaseTest, SecondSetInOneFileIsReadUnlessTheFirstIsChosen) {
  {
    // The writer lives in its own block, so it is closed and gone before the file is read. Set 1
    // holds Sample.mdf's pages. Set 2, numbered 2 with a later start, holds the generated file's
    // pages.
    sample::BackupWriter writer(path("two.bak"), media());
    writer.writeSet(setOf(sampleFile()), {sample::pagesFeed(pagesOf(sampleFile()))});
    sample::BackupSetOptions later = setOf(generated());
    later.setNumber = 2;
    later.started = {2024, 6, 1, 0, 0, 0};
    writer.writeSet(later, {sample::pagesFeed(pagesOf(generated()))});
    writer.close();
  }
  // Without --backup-set the later set is read. "1" picks the first set, and "3", past the last,
  // fails.
  expectSameRows(generated(), path("two.bak"));
  expectSameRows(sampleFile(), path("two.bak"), {"--backup-set", "1"});
  EXPECT_NE(runCli({"tables", path("two.bak"), "--backup-set", "3"}).exitCode, 0);
}

TEST_F(BackupDatabaseTest, StripedBackupIsReadWithAllItsFiles) {
  std::vector<PageBytes> even, odd;
  // The number at offset 32 splits pages into runs of eight: 0 to 7 go to even, 8 to 15 to odd, 16
  // to 23 to even. Pages are moved out of the temporary vector, which lives until the loop ends.
  for (PageBytes& page : pagesOf(generated())) (readI32(page.data() + 32) / 8 % 2 ? odd : even).push_back(std::move(page));
  test::writeBackup(path("stripe1.bak"), media(), setOf(generated()), even);
  test::writeBackup(path("stripe2.bak"), media(), setOf(generated()), odd);
  // Every table lists its rows only when both stripes are read, the second named with --with.
  expectSameRows(generated(), path("stripe1.bak"), {"--with", path("stripe2.bak")});
}

// Blocks1024 uncompressed is left to the base fixture's TEST_F cases.
INSTANTIATE_TEST_SUITE_P(Media, WholeBackupTest,
                         ::testing::Values(Media{"Blocks4096", 4096, false}, Media{"Compressed1024", 1024, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orodorev
