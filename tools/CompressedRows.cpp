/*
 * Builds the bytes of compressed records and the compression information of page-compressed pages.
 * rowCompressedCells turns a generated row into per-column cells, each a code plus bytes, and
 * compressedRecord lays such cells out as one record. PageCompression is built from the cells of
 * the rows a page starts with: it picks column prefixes, then a dictionary, and rewrites rows
 * through apply. compressionInfo serializes both, reusing compressedRecord for the anchor.
 */
#include "tools/CompressedRows.h"

#include <algorithm>
#include <stdexcept>

#include "tools/StoredValues.h"

namespace orodorev::sample {
namespace {

constexpr uint8_t kCompressedRecord = 0x01;
constexpr uint8_t kLongDataRegion = 0x20;
constexpr uint8_t kTwoByteOffsets = 0x01;
constexpr uint8_t kCodeNull = 0;
constexpr uint8_t kCodeEmpty = 1;
constexpr uint8_t kCodeLong = 10;
constexpr uint8_t kCodeSymbol = 12;
constexpr size_t kLongestShortValue = 8;
constexpr size_t kColumnsPerCluster = 30;
constexpr size_t kLongestPrefix = 255;
constexpr size_t kMostSymbols = 255;
constexpr size_t kMostInformationBytes = 4000;
constexpr uint8_t kHasAnchor = 0x02;
constexpr uint8_t kHasDictionary = 0x04;

// 0 bytes gives code 1, 1 to 8 bytes give the length plus one (3 bytes gives 4), and anything
// longer gives 10, which puts the value in the long data region.
uint8_t codeFor(size_t bytes) {
  if (bytes == 0) return kCodeEmpty;
  return bytes <= kLongestShortValue ? static_cast<uint8_t>(bytes + 1) : kCodeLong;
}

size_t commonPrefix(const std::string& a, const std::string& b) {
  size_t n = std::min({a.size(), b.size(), kLongestPrefix});
  size_t k = 0;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// True for codes 2 to 10 only, so NULL, empty and symbol cells carry no value bytes of their own.
bool hasBytes(const CompressedCell& cell) { return cell.code >= 2 && cell.code <= kCodeLong; }

}  // namespace

void rowCompressedCells(const TableDefinition& table, const GeneratedRow& row, CompressedCells& out) {
  out.resize(table.columns.size());
  for (size_t k = 0; k < table.columns.size(); ++k) {
    CompressedCell& cell = out[k];
    if (row[k].null) {
      cell.code = kCodeNull;
      cell.bytes.clear();
      continue;
    }
    compressedForm(table.columns[k], row[k], cell.bytes);
    cell.code = codeFor(cell.bytes.size());
  }
}

void compressedRecord(const CompressedCells& cells, Bytes& out) {
  size_t n = cells.size();
  if (n == 0 || n > kColumnsPerCluster) throw std::invalid_argument("compressed records of 1 to 30 columns only");
  bool anyLong = std::any_of(cells.begin(), cells.end(), [](const CompressedCell& c) { return c.code == kCodeLong; });
  out.clear();
  out.push_back(kCompressedRecord | (anyLong ? kLongDataRegion : 0));
  out.push_back(static_cast<uint8_t>(n));
  // Codes are packed two per byte, low nibble first, and an odd last column leaves the high nibble
  // 0: codes 2, 4, 1 give 0x42 then 0x01.
  for (size_t k = 0; k < n; k += 2) {
    uint8_t high = k + 1 < n ? cells[k + 1].code : 0;
    out.push_back(static_cast<uint8_t>(cells[k].code | (high << 4)));
  }
  for (const CompressedCell& cell : cells) {
    // A symbol cell adds only its one index byte; the next line skips it because code 12 fails
    // hasBytes.
    if (cell.code == kCodeSymbol) out.push_back(static_cast<uint8_t>(cell.bytes.at(0)));
    if (cell.code != kCodeLong && hasBytes(cell)) out.insert(out.end(), cell.bytes.begin(), cell.bytes.end());
  }
  if (!anyLong) return;
  // The long region holds a marker byte, a u16 count and each long value's cumulative end, then
  // the values in column order: long values of 10 and 20 bytes give ends 10 and 30.
  size_t count = static_cast<size_t>(std::count_if(cells.begin(), cells.end(), [](const CompressedCell& c) { return c.code == kCodeLong; }));
  out.push_back(kTwoByteOffsets);
  appendU16(out, count);
  size_t end = 0;
  for (const CompressedCell& cell : cells) {
    if (cell.code != kCodeLong) continue;
    end += cell.bytes.size();
    appendU16(out, end);
  }
  for (const CompressedCell& cell : cells)
    if (cell.code == kCodeLong) out.insert(out.end(), cell.bytes.begin(), cell.bytes.end());
}

// Each row must hold at least columns cells. A column gets a prefix only when at least two cells
// carry bytes and all of them share 2 or more leading bytes with the first one, capped at 255:
// "ABCD" and "ABXY" give "AB".
PageCompression::PageCompression(size_t columns, const std::vector<CompressedCells>& rows) : prefixes_(columns) {
  for (size_t c = 0; c < columns; ++c) {
    const std::string* first = nullptr;
    size_t common = 0;
    int values = 0;
    for (const CompressedCells& row : rows) {
      if (!hasBytes(row[c])) continue;
      if (!first) {
        first = &row[c].bytes;
        common = std::min(first->size(), kLongestPrefix);
      } else {
        common = std::min(common, commonPrefix(*first, row[c].bytes));
      }
      ++values;
    }
    if (values >= 2 && common >= 2) prefixes_[c] = first->substr(0, common);
  }

  std::unordered_map<std::string, int> counts;
  std::vector<std::string> seen;
  CompressedCell stored;
  // Prefixes are already set here, but symbols_ is still empty, so storedForm yields the prefix
  // form only. seen keeps first-seen order, which becomes the symbol numbering.
  for (const CompressedCells& row : rows) {
    for (size_t c = 0; c < columns; ++c) {
      if (!hasBytes(row[c])) continue;
      storedForm(c, row[c], stored);
      if (stored.bytes.size() >= 2 && counts[stored.bytes]++ == 0) seen.push_back(stored.bytes);
    }
  }
  // The budget starts from the information without a dictionary, plus 2. Each entry adds its u16
  // end and its bytes. Entries seen once are skipped, at most 255 are taken, and the first entry
  // that would pass 4000 bytes ends the selection.
  size_t infoBytes = compressionInfo().size() + 2;
  for (const std::string& entry : seen) {
    if (counts[entry] < 2 || dictionary_.size() == kMostSymbols) continue;
    if (infoBytes + 2 + entry.size() > kMostInformationBytes) break;
    infoBytes += 2 + entry.size();
    symbols_[entry] = static_cast<uint8_t>(dictionary_.size());
    dictionary_.push_back(entry);
  }
}

bool PageCompression::worthwhile() const {
  return !dictionary_.empty() ||
         std::any_of(prefixes_.begin(), prefixes_.end(), [](const std::string& p) { return !p.empty(); });
}

// Cells without bytes pass through unchanged. With a prefix, the value becomes a count of shared
// bytes followed by the rest: prefix "ABCD" turns "ABXY" into byte 2 then "XY". A dictionary match
// becomes code 12 with the entry's index; otherwise the code comes from the new length.
void PageCompression::storedForm(size_t column, const CompressedCell& cell, CompressedCell& out) const {
  out = cell;
  if (!hasBytes(cell)) return;
  const std::string& prefix = prefixes_[column];
  if (!prefix.empty()) {
    size_t k = commonPrefix(cell.bytes, prefix);
    out.bytes.assign(1, static_cast<char>(k));
    out.bytes.append(cell.bytes, k);
  }
  auto symbol = symbols_.find(out.bytes);
  if (symbol != symbols_.end()) {
    out.code = kCodeSymbol;
    out.bytes.assign(1, static_cast<char>(symbol->second));
    return;
  }
  out.code = codeFor(out.bytes.size());
}

void PageCompression::apply(const CompressedCells& row, CompressedCells& out) const {
  out.resize(row.size());
  for (size_t c = 0; c < row.size(); ++c) storedForm(c, row[c], out[c]);
}

Bytes PageCompression::compressionInfo() const {
  CompressedCells anchorCells(prefixes_.size());
  for (size_t c = 0; c < prefixes_.size(); ++c) {
    anchorCells[c].bytes = prefixes_[c];
    anchorCells[c].code = prefixes_[c].empty() ? kCodeNull : codeFor(prefixes_[c].size());
  }
  Bytes anchor;
  compressedRecord(anchorCells, anchor);
  Bytes info;
  info.push_back(kHasAnchor | (dictionary_.empty() ? 0 : kHasDictionary));
  appendU16(info, 0);
  if (dictionary_.empty()) {
    appendU16(info, 5 + anchor.size());
    info.insert(info.end(), anchor.begin(), anchor.end());
    return info;
  }
  Bytes dictionary;
  appendU16(dictionary, dictionary_.size());
  // Entry ends count from the dictionary's start, past its u16 count and its n u16 ends: entries
  // of 3 and 5 bytes give ends 9 and 14.
  size_t end = 2 + 2 * dictionary_.size();
  for (const std::string& entry : dictionary_) appendU16(dictionary, end += entry.size());
  for (const std::string& entry : dictionary_) dictionary.insert(dictionary.end(), entry.begin(), entry.end());
  // Seven bytes (a flag byte and three u16 fields) precede the anchor, so this field is the
  // dictionary's offset and the next one is the total length.
  appendU16(info, 7 + anchor.size());
  appendU16(info, 7 + anchor.size() + dictionary.size());
  info.insert(info.end(), anchor.begin(), anchor.end());
  info.insert(info.end(), dictionary.begin(), dictionary.end());
  return info;
}

}  // namespace orodorev::sample
