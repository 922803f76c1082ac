// make_large_db [--size SIZE] [--mix LIST] [--rows N] [--spread RUN] [--backup OUT.bak [--compressed]] OUT.mdf
// make_large_db --print-rows TABLE --rows N
//
// With --backup, the data file written is then written again as a full backup of it
// (uncompressed, or with --compressed in compressed records), read from the file in
// large blocks: of any size, never held whole.
//
// Writes a SQL Server 2012 data file of SIZE bytes (256M, 2G, 10G...) holding generated
// tables, and prints per table: name, rows, data pages, large-value pages, and the last
// allocation interval it reaches. --print-rows prints what a listing of TABLE's first N
// rows shows instead: the column names, then one line per row, values tab-separated.

#include <CLI/CLI.hpp>

#include <cctype>
#include <exception>
#include <iostream>
#include <sstream>

#include "tools/DataFileBackup.h"
#include "tools/GeneratedTables.h"
#include "tools/LargeDatabase.h"

namespace {

using namespace orodorev::sample;

int64_t parseSize(const std::string& text) {
  size_t used = 0;
  double number = std::stod(text, &used);
  std::string unit = text.substr(used);
  int shift = 0;
  if (unit == "K" || unit == "KiB") shift = 10;
  else if (unit == "M" || unit == "MiB") shift = 20;
  else if (unit == "G" || unit == "GiB") shift = 30;
  else if (unit == "T" || unit == "TiB") shift = 40;
  else if (!unit.empty()) throw std::invalid_argument("unknown size unit " + unit);
  return static_cast<int64_t>(number * static_cast<double>(int64_t{1} << shift));
}

std::map<std::string, int> parseMix(const std::string& text) {
  std::map<std::string, int> mix;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    size_t equals = item.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("mix items are NAME=SHARE: " + item);
    mix[item.substr(0, equals)] = std::stoi(item.substr(equals + 1));
  }
  return mix;
}

void printRows(const GeneratedTable& table, int64_t rows) {
  const std::vector<ColumnDefinition>& columns = table.definition.columns;
  std::string line;
  for (size_t k = 0; k < columns.size(); ++k) line += (k ? "\t" : "") + columns[k].name;
  std::cout << line << '\n';
  GeneratedRow row(columns.size());
  for (int64_t n = 0; n < rows; ++n) {
    table.fill(n, row);
    line.clear();
    for (size_t k = 0; k < columns.size(); ++k) line += (k ? "\t" : "") + displayText(columns[k], row[k]);
    std::cout << line << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Writes a large SQL Server data file of generated tables.");
  std::string size = "256M";
  std::string mix;
  std::string printTable;
  LargeDatabaseOptions options;
  int64_t rows = -1;
  std::string backupPath;
  bool compressed = false;
  app.add_option("OUT", options.path, "data file to write (.mdf)");
  app.add_option("--size", size, "file size: a number of bytes with K, M, G or T (binary units), 256M by default");
  app.add_option("--mix", mix, "share of the pages per table: heap,clustered,wide,lob,row,page, e.g. heap=30,wide=70");
  app.add_option("--rows", rows, "this many rows in every table of the mix, not the size's share");
  app.add_option("--spread", options.spreadRun, "give each table RUN extents from one allocation interval after another");
  app.add_option("--backup", backupPath, "also write the data file as a full backup to this file");
  app.add_flag("--compressed", compressed, "write the backup in compressed records");
  app.add_option("--print-rows", printTable, "print the rows a listing of TABLE shows (needs --rows), write nothing");
  CLI11_PARSE(app, argc, argv);
  try {
    if (!printTable.empty()) {
      const GeneratedTable* table = findGeneratedTable(printTable);
      if (!table || rows < 0) {
        std::cerr << "make_large_db: --print-rows needs a generated table and --rows\n";
        return 2;
      }
      printRows(*table, rows);
      return 0;
    }
    if (options.path.empty()) {
      std::cerr << "make_large_db: no output file given\n";
      return 2;
    }
    options.sizeBytes = parseSize(size);
    if (!mix.empty()) options.mix = parseMix(mix);
    if (rows >= 0) options.rowsPerTable = rows;
    LargeDatabaseSummary summary = writeLargeDatabase(options);
    std::cout << "table\trows\tdata_pages\tlarge_value_pages\tlast_interval\n";
    for (const WrittenTable& table : summary.tables)
      std::cout << table.name << '\t' << table.rows << '\t' << table.dataPages << '\t' << table.largeValuePages << '\t'
                << table.lastInterval << '\n';
    std::cerr << "make_large_db: " << summary.pageCount << " pages, " << summary.pagesWritten << " written\n";
    if (!backupPath.empty()) {
      BackupMediaOptions media;
      media.compressed = compressed;
      media.blockSize = 4096;
      BackupSetOptions set;
      set.databaseName = set.files[0].logicalName = "LargeDatabase";
      set.setName = "LargeDatabase-Full Database Backup";
      writeDataFileBackup(options.path, backupPath, media, set);
      std::cerr << "make_large_db: backup written to " << backupPath << '\n';
    }
  } catch (const std::invalid_argument& error) {
    std::cerr << "make_large_db: " << error.what() << '\n';
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "make_large_db: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
