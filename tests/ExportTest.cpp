// Exports: the text forms of values, and whole exports of the sample database written
// from scratch, read back; a stopped export leaves nothing that claims to be complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sqlite3.h>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "export/CsvExport.h"
#include "export/Exporter.h"
#include "export/SaveCommands.h"
#include "export/SqlScriptExport.h"
#include "export/SqliteExport.h"
#include "export/ValueForms.h"
#include "tests/TestFiles.h"
#include "tools/SampleDatabase.h"

namespace orodorev {
namespace {

namespace fs = std::filesystem;

ExportColumn columnOf(int32_t kind, int32_t length = 0, uint8_t precision = 0, uint8_t scale = 0) {
  ExportColumn column;
  column.kind = kind;
  column.length = length;
  column.precision = precision;
  column.scale = scale;
  return column;
}

// An empty text that is not null is written as a quoted pair of quotes, so it stays apart from a
// null, which is an empty field. The bare text NULL stays bare. A field is quoted when it holds a
// comma, a quote, a CR or LF, or leading or trailing spaces, and inner quotes are doubled: say
// "hi" becomes "say ""hi""".
TEST(ExportValueForms, CsvFields) {
  struct Case {
    const char* text;
    bool isNull;
    const char* field;
  } cases[] = {
      {"plain", false, "plain"},          {"", false, "\"\""},
      {"", true, ""},                     {"NULL", false, "NULL"},
      {"a,b", false, "\"a,b\""},          {"say \"hi\"", false, "\"say \"\"hi\"\"\""},
      {"two\r\nlines", false, "\"two\r\nlines\""}, {" padded ", false, "\" padded \""},
      {"0x00FF", false, "0x00FF"},         {"Łódź", false, "Łódź"},
  };
  // The streamed text names the failing case, since the expected and actual fields alone may not
  // show which input produced them.
  for (const Case& c : cases) EXPECT_EQ(csvField(c.text, c.isNull), c.field) << c.text;
}

// An empty numeric or binary text reads as a value that could not be read and becomes NULL, yet 0x
// stays an empty binary. Non-ASCII varchar text gets an N prefix. Geometry hex gains 0x.
// Date-times swap the space for T, and offsets are padded and signed: +5:30 becomes +05:30, and
// +-1:-0 becomes -01:00.
TEST(ExportValueForms, SqlLiterals) {
  struct Case {
    ExportColumn column;
    const char* text;
    bool isNull;
    const char* literal;
  } cases[] = {
      {columnOf(kInt), "-42", false, "-42"},
      {columnOf(kInt), "", false, "NULL"},  // a value that could not be read
      {columnOf(kInt), "7", true, "NULL"},
      {columnOf(kBit), "True", false, "1"},
      {columnOf(kBit), "False", false, "0"},
      {columnOf(kMoney), "-1.2345", false, "-1.2345"},
      {columnOf(kDecimal, 0, 10, 2), "1520.75", false, "1520.75"},
      {columnOf(kFloat), "1.5e+20", false, "1.5e+20"},
      {columnOf(kFloat), "abc", false, "NULL"},
      {columnOf(kVarChar, 20), "O'Brien", false, "'O''Brien'"},
      {columnOf(kVarChar, 20), "Köln", false, "N'Köln'"},
      {columnOf(kVarChar, 20), "", false, "''"},
      {columnOf(kNVarChar, 40), "Anna", false, "N'Anna'"},
      {columnOf(kVarBinary, 10), "0x00FF", false, "0x00FF"},
      {columnOf(kImage, 16), "0x", false, "0x"},
      {columnOf(kVarBinary, 10), "", false, "NULL"},
      {columnOf(kGeometry), "E6100000", false, "0xE6100000"},
      {columnOf(kDateTime), "1996-07-04 10:20:30", false, "'1996-07-04T10:20:30'"},
      {columnOf(kDateTime), " ", false, "NULL"},
      {columnOf(kDate), "2012-08-23", false, "'2012-08-23'"},
      {columnOf(kTime, 0, 0, 7), "20:36:59.0000000", false, "'20:36:59.0000000'"},
      {columnOf(kDateTimeOffset, 0, 0, 0), "2020-01-02 03:04:05 +5:30", false, "'2020-01-02T03:04:05+05:30'"},
      {columnOf(kDateTimeOffset, 0, 0, 2), "2020-01-02 03:04:05.25  +-1:-0", false, "'2020-01-02T03:04:05.25-01:00'"},
      {columnOf(kUniqueIdentifier), "E75547B3-C5DD-4FAB-A7C7-BF72EAAD8BE5", false,
       "'E75547B3-C5DD-4FAB-A7C7-BF72EAAD8BE5'"},
  };
  // sqlLiteral takes the column and a braced text-and-null pair, so null is decided by the flag
  // and not by the text: "7" with the flag set is still NULL.
  for (const Case& c : cases) EXPECT_EQ(sqlLiteral(c.column, {c.text, c.isNull}), c.literal) << c.text;
}

// For the N types the length is halved, read as bytes: 80 gives nvarchar(40) and 20 gives
// nchar(10). A length of -1 gives max. Decimal and numeric take precision and scale, not length,
// and datetime2 takes the scale. Timestamp becomes binary(8), and the length of money and ntext is
// ignored.
TEST(ExportValueForms, SqlTypeNames) {
  struct Case {
    ExportColumn column;
    const char* name;
  } cases[] = {
      {columnOf(kNVarChar, 80), "nvarchar(40)"},   {columnOf(kNVarChar, -1), "nvarchar(max)"},
      {columnOf(kVarChar, 50), "varchar(50)"},     {columnOf(kNChar, 20), "nchar(10)"},
      {columnOf(kBinary, 8), "binary(8)"},         {columnOf(kVarBinary, -1), "varbinary(max)"},
      {columnOf(kDecimal, 9, 10, 2), "decimal(10,2)"}, {columnOf(kNumeric, 5, 5, 0), "numeric(5,0)"},
      {columnOf(kDateTime2, 8, 0, 7), "datetime2(7)"}, {columnOf(kTimestamp, 8), "binary(8)"},
      {columnOf(kMoney), "money"},                 {columnOf(kNText, 16), "ntext"},
  };
  for (const Case& c : cases) EXPECT_EQ(sqlTypeName(c.column), c.name);
}

// A writer fed row by row, its own row texts never made on the decoding threads.
class RowByRow : public ExportWriter {
 public:
  // Every call is forwarded unchanged to the wrapped writer, so the test can compare what the
  // exporter writes when fed through this wrapper with what it writes to the writer directly. The
  // wrapped writer must outlive this object.
  explicit RowByRow(ExportWriter& writer) : writer_(writer) {}
  bool start() override { return writer_.start(); }
  bool beginTable(const ExportTable& table) override { return writer_.beginTable(table); }
  bool writeRow(const ExportRow& row) override { return writer_.writeRow(row); }
  bool endTable(bool complete) override { return writer_.endTable(complete); }
  bool finish(bool complete) override { return writer_.finish(complete); }

 private:
  // A reference, not a copy: rows and state go to the caller's writer.
  ExportWriter& writer_;
};

// Binary mode keeps CRLF endings byte for byte. A path that cannot be opened yields an empty
// string rather than an error.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample database, written from scratch, opened and its catalog loaded.
class ExportTest : public ::testing::Test {
 protected:
  // The application state is global and shared by every test, so it is reset first. A fresh sample
  // file is then written into this test's own folder. ASSERT_TRUE ends the setup if the file did
  // not open, before a catalog is built over it.
  void SetUp() override {
    resetApplicationState();
    path = dir.path() + "/Sample.mdf";
    sample::writeSampleDatabase(path);
    file = std::make_unique<DatabaseFile>(path, false, &frame);
    ASSERT_TRUE(file->opened());
    catalog = std::make_unique<Catalog>(file.get());
    loadCatalog(*file, *catalog, path);
  }
  // This clears flags such as stopRequest or showDeleted that a test set, so they cannot reach the
  // next test.
  void TearDown() override { resetApplicationState(); }

  std::string read(const std::string& name) const { return readAll(name); }

  // The order of these members matters: they are destroyed in reverse, so the catalog goes before
  // the file it points to, and the file before the folder holding it is removed.
  test::TempDir dir;
  std::string path;
  HeadlessFrame frame;
  std::unique_ptr<DatabaseFile> file;
  std::unique_ptr<Catalog> catalog;
};

// Orders is checked whole: a header, CRLF after each row, amounts with four decimals, and an empty
// field for order 1002's null shipped date. Customers is only searched, for its two known rows.
TEST_F(ExportTest, CsvKeepsNullApartFromTextAndEveryRow) {
  CsvExport csv(dir.path() + "/csv");
  ExportSummary summary = runExport(*file, *catalog, {"dbo.Customers", "dbo.Orders"}, csv, frame, {});
  ASSERT_TRUE(summary.complete) << summary.error;
  EXPECT_EQ(read(dir.path() + "/csv/dbo.Orders.csv"),
            "order_id,customer_id,amount,shipped\r\n"
            "1001,1,250.0000,2021-04-01 10:00:00\r\n"
            "1002,1,19.9900,\r\n"
            "1003,2,1234.5678,2022-01-15 08:30:15\r\n"
            "1004,3,-5.2500,2023-07-04 00:00:00\r\n");
  std::string customers = read(dir.path() + "/csv/dbo.Customers.csv");
  // The row ends in a comma followed by nothing, because its note is null.
  EXPECT_NE(customers.find("2,Jürgen Großmann,Köln,0.00,2020-02-29 12:00:00,False,\r\n"), std::string::npos) << customers;
  EXPECT_NE(customers.find("1,Anna Kowalska,Warszawa,1520.75,2021-03-14 09:26:53,True,Prefers e-mail; pays on time.\r\n"),
            std::string::npos);
  EXPECT_EQ(summary.tables.size(), 2u);
  // Both requested tables hold four rows in the sample, so the first entry's count is four
  // whichever table it stands for.
  EXPECT_EQ(summary.tables[0].rows, 4);
}

// A byte length of 80 shows here as nvarchar(40). Identity rows are framed by SET IDENTITY_INSERT.
// Greek text gets an N prefix, a bit becomes 1, and a null becomes NULL.
TEST_F(ExportTest, ScriptCreatesTablesInsertsRowsAndModules) {
  Definitions definitions(*file, *catalog, frame);
  std::string script = dir.path() + "/sample.sql";
  SqlScriptExport sql(script, *catalog, definitions);
  ASSERT_TRUE(runExport(*file, *catalog, userTableNames(*catalog), sql, frame, {}).complete);
  std::string text = read(script);
  EXPECT_NE(text.find("CREATE TABLE [dbo].[Customers] (\n"
                      "  [id] int IDENTITY(1,1) NOT NULL,\n"
                      "  [name] nvarchar(40) NOT NULL,\n"
                      "  [city] varchar(30) NULL,\n"
                      "  [balance] decimal(10,2) NOT NULL,\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("CONSTRAINT [PK_Customers] PRIMARY KEY ([id])"), std::string::npos);
  EXPECT_NE(text.find("SET IDENTITY_INSERT [dbo].[Customers] ON;\nINSERT INTO [dbo].[Customers] ([id], [name], "),
            std::string::npos);
  EXPECT_NE(text.find("(3, N'Σοφία Παπαδάκη', NULL, -42.50, '1999-12-31T23:59:59', 1, NULL)"), std::string::npos);
  EXPECT_NE(text.find("(1002, 1, 19.9900, NULL)"), std::string::npos);
  EXPECT_NE(text.find("CREATE VIEW"), std::string::npos);
  // rfind landing at size minus 3 means the script ends exactly with the text GO and a newline,
  // with nothing after it.
  EXPECT_EQ(text.rfind("GO\n"), text.size() - 3);
}

// Balance is expected as a SQLite text value, so 1520.75 and -42.50 keep their decimal digits as
// written. The id and active columns are integers, and created is ISO text with a T. Table names
// keep their schema, so they must be quoted.
TEST_F(ExportTest, SqliteHoldsTypedValuesAndKeys) {
  std::string target = dir.path() + "/sample.db";
  SqliteExport sqlite(target);
  ASSERT_TRUE(runExport(*file, *catalog, userTableNames(*catalog), sqlite, frame, {}).complete);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(id), id, typeof(balance), balance, typeof(active), created, city "
                                   "FROM \"dbo.Customers\" ORDER BY id", -1, &query, nullptr), SQLITE_OK);
  std::vector<std::string> seen;
  while (sqlite3_step(query) == SQLITE_ROW) {
    std::string row;
    // The seven columns are joined by a bar. sqlite3_column_text returns null for an SQL NULL,
    // which is shown as <null>.
    for (int k = 0; k < 7; ++k) {
      const unsigned char* text = sqlite3_column_text(query, k);
      row += (k ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    seen.push_back(row);
  }
  sqlite3_finalize(query);
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pk FROM pragma_table_info('dbo.Orders') WHERE name = 'order_id'", -1, &query,
                               nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
  // pk is 1 for the first column of a table's primary key and 0 for columns outside it.
  EXPECT_EQ(sqlite3_column_int(query, 0), 1);
  sqlite3_finalize(query);
  // The handle is closed before the checks on seen, so a failing ASSERT there cannot leave it
  // open.
  sqlite3_close(db);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "integer|1|text|1520.75|integer|2021-03-14T09:26:53|Warszawa");
  // The query orders by id, so the entry at index 2 is customer 3, whose city is null.
  EXPECT_EQ(seen[2], "integer|3|text|-42.50|integer|1999-12-31T23:59:59|<null>");
}

// Stops the run when the first page of a table has been read.
class StoppingFrame : public HeadlessFrame {
 public:
  // Any progress position of 1 or more sets the global stop flag, so a run stops once its first
  // step is reported. The caller must clear the flag afterwards.
  void setProgressPosition(int64_t position) override {
    HeadlessFrame::setProgressPosition(position);
    if (position >= 1) appState().stopRequest = true;
  }
};

// Each writer runs with a fresh stopping frame. The script and the SQLite file each hold every
// table, so neither they nor their .partial files may remain. CSV writes one file per table, so
// the files of tables the summaries report complete stay.
TEST_F(ExportTest, StoppedExportLeavesNoFileThatClaimsToBeComplete) {
  Definitions definitions(*file, *catalog, frame);
  std::string script = dir.path() + "/stopped.sql", database = dir.path() + "/stopped.db";
  std::string folder = dir.path() + "/stopped";
  SqlScriptExport sql(script, *catalog, definitions);
  SqliteExport sqlite(database);
  CsvExport csv(folder);
  std::set<std::string> completeTables;
  for (ExportWriter* writer : std::initializer_list<ExportWriter*>{&sql, &sqlite, &csv}) {
    StoppingFrame stopping;
    ExportSummary summary = runExport(*file, *catalog, userTableNames(*catalog), *writer, stopping, {});
    EXPECT_TRUE(summary.stopped);
    EXPECT_FALSE(summary.complete);
    EXPECT_EQ(stopping.callsOf(FrameCallKind::ReportLine).back().text,
              "Export stopped: the unfinished output was removed.");
    for (const TableExportResult& table : summary.tables)
      if (table.complete) completeTables.insert(CsvExport::fileNameFor(table.name));
    // The flag is cleared here, or the next writer's run would find the stop already set.
    appState().stopRequest = false;
  }
  EXPECT_FALSE(fs::exists(script));
  EXPECT_FALSE(fs::exists(script + ".partial"));
  EXPECT_FALSE(fs::exists(database));
  EXPECT_FALSE(fs::exists(database + ".partial"));
  // A CSV file is a table of its own: the tables written before the stop stay.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(completeTables.count(entry.path().filename().string()), 1u) << entry.path();
}

// Stop pressed as a table's pages are being found: the page walk ends on it, and the
// export must still end instead of writing the table's first pages as if complete.
class StopWhileFindingPagesFrame : public HeadlessFrame {
 public:
  // The second progress text sets the stop. The test then expects one finished table and one
  // stopped table, and no script.
  void setProgressText(const std::string& text) override {
    HeadlessFrame::setProgressText(text);
    if (++tables_ == 2) appState().stopRequest = true;
  }

 private:
  int tables_ = 0;
};

TEST_F(ExportTest, StopWhileTheTablesPagesAreFoundEndsTheExport) {
  std::string script = dir.path() + "/stopped-early.sql";
  Definitions definitions(*file, *catalog, frame);
  SqlScriptExport sql(script, *catalog, definitions);
  StopWhileFindingPagesFrame stopping;
  ExportSummary summary = runExport(*file, *catalog, userTableNames(*catalog), sql, stopping, {});
  EXPECT_TRUE(summary.stopped);
  // The summary lists two tables: the one written before the stop and the one stopped while its
  // pages were found.
  EXPECT_EQ(summary.tables.size(), 2u);
  EXPECT_FALSE(fs::exists(script));
  appState().stopRequest = false;
}

// The SQLite export writes to the target name plus .partial, and the error names that path. A CSV
// export aimed at an existing file, not a folder, reports the system's "Not a directory" text.
TEST_F(ExportTest, UnwritableTargetGivesTheSystemsReason) {
  SqliteExport sqlite(dir.path() + "/no-such-folder/out.db");
  ExportSummary summary = runExport(*file, *catalog, {"dbo.Orders"}, sqlite, frame, {});
  EXPECT_FALSE(summary.complete);
  EXPECT_NE(summary.error.find("no-such-folder/out.db.partial"), std::string::npos) << summary.error;
  CsvExport csv(dir.path() + "/Sample.mdf");
  summary = runExport(*file, *catalog, {"dbo.Orders"}, csv, frame, {});
  EXPECT_NE(summary.error.find("Not a directory"), std::string::npos) << summary.error;
}

// A ghost record of NULLs is debris where the page chain lists the table and a row where
// the page map does: row texts made where the rows are decoded leave it out alike.
TEST_F(ExportTest, RowTextsLeaveOutDebrisAsRowByRowDoes) {
  std::vector<uint8_t> bytes = test::readWholeFile(path);
  // Searching for the first occurrence of these bytes finds order 1001's record. Its last four
  // bytes are 1001 in little-endian order.
  const uint8_t firstOrder[] = {0x10, 0x00, 0x1C, 0x00, 0xE9, 0x03, 0x00, 0x00};  // order 1001
  auto record = std::search(bytes.begin(), bytes.end(), std::begin(firstOrder), std::end(firstOrder));
  ASSERT_NE(record, bytes.end());
  // 0x10 | (6 << 1) is 0x1C, which keeps the 0x10 bit and sets the record type bits to 6.
  record[0] = 0x10 | (6 << 1);  // a ghost data record
  // 0x0F sets the four low bits of the null bitmap, one for each of the table's four columns.
  record[30] = 0x0F;            // its four columns NULL
  // The changed bytes go to a new file, so the fixture's sample stays intact.
  std::string ghostPath = dir.write("ghost.mdf", bytes);
  DatabaseFile ghost(ghostPath, false, &frame);
  ASSERT_TRUE(ghost.opened());
  Catalog ghostCatalog(&ghost);
  loadCatalog(ghost, ghostCatalog, ghostPath);
  appState().showDeleted = true;
  // The first ExportOptions field picks how pages are found: false follows the page chain and true
  // uses the mapped pages.
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "mapped pages" : "page chain");
    std::string written[2];
    for (int rowByRow : {0, 1}) {
      std::string target = dir.path() + "/orders" + std::to_string(advanced) + std::to_string(rowByRow) + ".csv";
      CsvExport csv = CsvExport::toFile(target);
      RowByRow csvRowByRow(csv);
      // The static_cast is needed because the two branches of the conditional have different
      // types.
      ExportWriter& writer = rowByRow ? static_cast<ExportWriter&>(csvRowByRow) : csv;
      ASSERT_TRUE(runExport(ghost, ghostCatalog, {"dbo.Orders"}, writer, frame, {advanced, false}).complete);
      written[rowByRow] = read(target);
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(written[0].find("1001,"), std::string::npos);
    // Four empty fields, that is three commas between CRLFs, appear only when pages are mapped.
    // There the ghost counts as a row, while on the page chain it is left out.
    EXPECT_EQ(written[0].find("\r\n,,,\r\n") != std::string::npos, advanced) << written[0];
  }
}

// CSV and T-SQL row texts made where the rows are decoded write the bytes the writers
// write fed row by row: every table of every real file, in both forms, deleted records
// off and on, each way of finding the pages.
TEST(CorpusExport, RowTextsMadeWhereRowsAreDecodedWriteWhatRowByRowWrites) {
  // For each corpus file, with deleted records off and then on, and with each way of finding
  // pages, every table is exported to its own CSV and all tables to one script. This is done both
  // directly and row by row, and the two outputs must be byte-equal.
  test::TempDir dir;
  HeadlessFrame frame;
  size_t bytes = 0;
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    resetApplicationState();
    DatabaseFile file(path, false, nullptr);
    ASSERT_TRUE(file.opened());
    Catalog catalog(&file);
    loadCatalog(file, catalog, path);
    Definitions definitions(file, catalog, frame);
    std::vector<std::string> names = userTableNames(catalog);
    for (bool deleted : {false, true}) {
      appState().showDeleted = deleted;
      appState().showAdvancedDeleted = deleted;
      for (bool advanced : {false, true}) {
        SCOPED_TRACE(std::string(deleted ? "deleted records" : "") + (advanced ? " mapped pages" : ""));
        ExportOptions options{advanced, deleted};
        std::string written[2][2];  // [fed row by row][csv, sql]
        for (int rowByRow : {0, 1}) {
          std::string csvPath = dir.path() + "/table.csv", sqlPath = dir.path() + "/all.sql";
          for (const std::string& name : names) {
            // The old file is removed first, so a table whose export writes nothing cannot inherit
            // the previous table's text.
            fs::remove(csvPath);
            CsvExport csv = CsvExport::toFile(csvPath);
            RowByRow csvRowByRow(csv);
            runExport(file, catalog, {name}, rowByRow ? static_cast<ExportWriter&>(csvRowByRow) : csv, frame, options);
            // Each table's text is prefixed with its name, so the concatenated outputs show which
            // table differs.
            written[rowByRow][0] += name + "\n" + readAll(csvPath);
          }
          SqlScriptExport sql(sqlPath, catalog, definitions, false);
          RowByRow sqlRowByRow(sql);
          runExport(file, catalog, names, rowByRow ? static_cast<ExportWriter&>(sqlRowByRow) : sql, frame, options);
          written[rowByRow][1] = readAll(sqlPath);
        }
        EXPECT_EQ(written[0][0], written[1][0]);
        EXPECT_EQ(written[0][1], written[1][1]);
        bytes += written[0][0].size() + written[0][1].size();
      }
    }
  }
  resetApplicationState();
  // The total byte count keeps an empty or tiny corpus from passing without exercising anything.
  EXPECT_GT(bytes, 1000000u);
}

}  // namespace
}  // namespace orodorev

namespace orodorev {
namespace {

class SaveCommandsTest : public ExportTest {
 protected:
  std::string lastBox(const HeadlessFrame& f) const { return f.callsOf(FrameCallKind::MessageBox).back().text; }
};

TEST_F(SaveCommandsTest, SaveTableWritesEveryRowAndSaysWhere) {
  SaveCommands commands(*file, *catalog, frame);
  std::string target = dir.path() + "/orders.csv";
  ASSERT_TRUE(commands.saveTable("dbo.Orders", target, {}));
  // 37 is the header's 35 characters plus CRLF.
  EXPECT_EQ(read(target).substr(0, 37), "order_id,customer_id,amount,shipped\r\n");
  EXPECT_NE(read(target).find("1004,3,-5.2500,2023-07-04 00:00:00\r\n"), std::string::npos);
  EXPECT_EQ(lastBox(frame), "Data saved successfully in path " + target);
  EXPECT_EQ(appState().busy, 0);
}

// Anna's note is flagged null and is written empty. Ewa's text NULL stays bare. Ola has no flags
// row, and her empty text is written as a quoted pair of quotes.
TEST_F(SaveCommandsTest, SaveRecordsKeepsNullApartFromItsText) {
  SaveCommands commands(*file, *catalog, frame);
  ShownRows rows;
  rows.columns = {"name", "note"};
  rows.texts = {{"Anna", "NULL"}, {"Ewa", "NULL"}, {"Ola", ""}};
  rows.nulls = {{false, true}, {false, false}};
  std::string target = dir.path() + "/records.csv";
  ASSERT_TRUE(commands.saveRecords(rows, target));
  EXPECT_EQ(read(target), "name,note\r\nAnna,\r\nEwa,NULL\r\nOla,\"\"\r\n");
}

// With busy set, the save is refused and the message names the running process. The stopped SQLite
// save keeps no file, and busy and stopRequest are back to 0 and false without the test clearing
// them.
TEST_F(SaveCommandsTest, RefusedWhileAnotherJobRunsAndStoppedLeavesNoFile) {
  SaveCommands commands(*file, *catalog, frame);
  appState().busy = 1;
  std::string target = dir.path() + "/busy.sql";
  EXPECT_FALSE(commands.saveData(ExportFormat::Sql, target, {"dbo.Orders"}, {}));
  EXPECT_EQ(lastBox(frame), "Please wait for the running process.");
  appState().busy = 0;
  StoppingFrame stopping;
  SaveCommands stopped(*file, *catalog, stopping);
  EXPECT_FALSE(stopped.saveData(ExportFormat::Sqlite, dir.path() + "/stopped.db", userTableNames(*catalog), {}));
  EXPECT_EQ(lastBox(stopping), "Saving was stopped; no unfinished file was kept.");
  EXPECT_FALSE(fs::exists(dir.path() + "/stopped.db"));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(appState().busy, 0);
  EXPECT_FALSE(appState().stopRequest);
}

}  // namespace
}  // namespace orodorev
