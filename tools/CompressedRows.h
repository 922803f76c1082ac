#pragma once
// Row- and page-compressed records (the column-descriptor format), for tables of at
// most 30 columns and no large values.
//
// Record: u8 header 0x01 (0x21 with a long data region) | u8 column count | a 4-bit code
//   per column, the low half of a byte first | short data: the bytes of every code 2 to 9
//   and 12 value, in column order | long data region: u8 0x01 | u16 m | m u16 ends of the
//   long values, counted from the first | the m long values
// Codes: 0 NULL, 1 empty (zero, ''), 2 to 9 a value of 1 to 8 bytes, 10 a longer value,
//   12 a page dictionary symbol (one byte).
//
// A page-compressed page starts with compression information at offset 96:
//   u8 flags (0x02 anchor record, 0x04 dictionary) | u16 changes since | and then, with a
//   dictionary: u16 dictionary offset from byte 96 | u16 length of it all | anchor record
//   | dictionary; without one: u16 length | anchor record.
// Anchor record: a record as above whose columns hold each column's prefix (NULL: none).
// Every value of a column with a prefix starts with a byte counting how many of its
// first bytes are the prefix's; the rest of its bytes follow.
// Dictionary: u16 n | n u16 ends of the entries, counted from the dictionary's start |
//   the entries: values, as stored after their prefix count, that occur more than once.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/ByteWriter.h"
#include "tools/GeneratedTables.h"

namespace orodorev::sample {

struct CompressedCell {
  uint8_t code = 0;
  std::string bytes;
};
using CompressedCells = std::vector<CompressedCell>;

// The row-compressed cells of one row.
void rowCompressedCells(const TableDefinition& table, const GeneratedRow& row, CompressedCells& out);
void compressedRecord(const CompressedCells& cells, Bytes& out);

class PageCompression {
 public:
  // Chooses the prefixes and the dictionary from the row-compressed rows a page starts with.
  PageCompression(size_t columns, const std::vector<CompressedCells>& rows);

  // Whether any prefix or dictionary entry was found; a page without is row-compressed.
  bool worthwhile() const;
  Bytes compressionInfo() const;
  // The cells of a row-compressed row as this page keeps them.
  void apply(const CompressedCells& row, CompressedCells& out) const;

 private:
  void storedForm(size_t column, const CompressedCell& cell, CompressedCell& out) const;

  std::vector<std::string> prefixes_;  // empty: none
  std::vector<std::string> dictionary_;
  std::unordered_map<std::string, uint8_t> symbols_;
};

}  // namespace orodorev::sample
