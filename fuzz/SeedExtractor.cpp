// make_fuzz_seeds CORPUS_DIR OUT_DIR: writes the starting inputs of every harness into
// OUT_DIR/<harness>/, cut from the pages of the real database files (and from the
// sample database written from scratch), so no input is ever kept in the repository.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/HeadlessFrame.h"
#include "backup/CompressedRecord.h"
#include "browser/TablePages.h"
#include "catalog/Catalog.h"
#include "fuzz/FuzzInput.h"
#include "rows/LargeObjectPointers.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tests/BinaryXmlEncoder.h"
#include "tools/BackupWriter.h"
#include "tools/SampleDatabase.h"

using namespace orodorev;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxSeedPages = 16;
constexpr int32_t kBootPosition = 9;
constexpr size_t kMaxCatalogPages = 40;
// The system tables the catalog load and the module values read, in both layouts.
constexpr int32_t kCatalogObjects[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 34, 41, 50, 54, 55, 60, 64, 74, 99, 2187};
// The type table is kept whole: without it no column gets its type (4 holds the types
// in the SQL 2000 layout only, which has no object 34).
constexpr int32_t kScalarTypesObject = 50;
constexpr int32_t kLegacyTypesObject = 4;
constexpr int32_t kObjectsObject = 34;
// Where the load finds the system tables' storage: these keep the system tables' rows.
constexpr int32_t kStorageObjects[] = {5, 7, 99};
// Seeds keep a page's first records and those of the objects they are about: an input
// the size of a small catalog runs several times faster than a real file's pages, and
// the fuzzer spends its time on variations instead of on reading the same records.
constexpr size_t kLeadingCatalogRecords = 2;
constexpr size_t kLeadingDataRecords = 6;
constexpr size_t kTablesPerSeed = 3;
constexpr size_t kSeedGroupsPerFile = 4;
constexpr size_t kTextPagesPerSeed = 4;

bool catalogDataPage(const std::vector<uint8_t>& bytes) {
  return bytes[1] == kDataPageType && readI16(bytes.data() + 6) < 256;
}

bool isCatalogOwner(int32_t objectId) {
  return std::find(std::begin(kCatalogObjects), std::end(kCatalogObjects), objectId) != std::end(kCatalogObjects);
}

class SeedWriter {
 public:
  explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

  void write(const std::string& harness, const std::vector<uint8_t>& bytes) {
    fs::path folder = root_ / harness;
    fs::create_directories(folder);
    int& count = counts_[harness];
    std::ofstream out(folder / ("seed-" + std::to_string(count++)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path root_;
  std::map<std::string, int> counts_;
};

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

std::vector<uint8_t> u16Bytes(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// The ids whose catalog records a seed keeps: object ids (4 bytes) and the rowset and
// allocation-unit ids of those objects (8 bytes), where the system tables keep their
// keys: right after the record header, or after a leading one-byte class.
class Mentions {
 public:
  void addObject(const Catalog& catalog, int32_t objectId) {
    objectIds_.insert(static_cast<uint32_t>(objectId));
    addStorage(catalog, objectId);
  }

  // Only the object's rowsets and allocation units.
  void addStorage(const Catalog& catalog, int32_t objectId) {
    for (const RowsetRow& rowset : catalog.rowsets) {
      if (rowset.objectId != objectId) continue;
      longIds_.insert(static_cast<uint64_t>(rowset.rowsetId));
      for (const AllocUnitRow& unit : catalog.allocUnits)
        if (unit.ownerId == rowset.rowsetId) longIds_.insert(static_cast<uint64_t>(unit.allocationUnitId));
    }
  }

  bool in(std::span<const uint8_t> record) const {
    constexpr size_t kKeyAt = 4;
    for (size_t at : {kKeyAt, kKeyAt + 1})
      if (at + 4 <= record.size() && objectIds_.contains(readU32(record.data() + at))) return true;
    return kKeyAt + 8 <= record.size() && longIds_.contains(readU64(record.data() + kKeyAt));
  }

 private:
  std::set<uint32_t> objectIds_;
  std::set<uint64_t> longIds_;
};

constexpr size_t kSlotCountOffset = 22;
constexpr size_t kFreeCountOffset = 28;
constexpr size_t kFreeDataOffset = 30;

uint16_t slotCountOf(const std::vector<uint8_t>& page) { return readU16(page.data() + kSlotCountOffset); }

// A page with a slot array keeps its first `leading` records and those that mention one
// of the ids, packed from the header on. Slots keep their numbers (a dropped record's
// slot reads 0), so pointers into the page still find their records.
std::vector<uint8_t> thinnedPage(const std::vector<uint8_t>& page, size_t leading, const Mentions* mentions) {
  const int type = page[1];
  const size_t slotCount = slotCountOf(page);
  if (type < kDataPageType || type > 4 || slotCount == 0 || 2 * slotCount > kPageSize - kPageHeaderSize) return page;
  const size_t slotArrayStart = kPageSize - 2 * slotCount;
  auto offsetOf = [&](size_t slot) { return readU16(page.data() + kPageSize - 2 * (slot + 1)); };
  std::set<size_t> starts;
  for (size_t slot = 0; slot < slotCount; ++slot) starts.insert(offsetOf(slot));
  const size_t freeData = readU16(page.data() + kFreeDataOffset);
  auto endOf = [&](size_t start) {
    auto next = starts.upper_bound(start);
    size_t end = next != starts.end() ? *next : (freeData > start ? freeData : slotArrayStart);
    return std::min(end, slotArrayStart);
  };

  std::vector<uint8_t> thin(kPageSize, 0);
  std::copy_n(page.begin(), kPageHeaderSize, thin.begin());
  std::vector<uint16_t> newOffsets(slotCount, 0);
  size_t cursor = kPageHeaderSize, kept = 0;
  for (size_t slot = 0; slot < slotCount; ++slot) {
    size_t start = offsetOf(slot);
    if (start < kPageHeaderSize || start >= slotArrayStart) continue;
    std::span<const uint8_t> record(page.data() + start, endOf(start) - start);
    if (slot >= leading && !(mentions && mentions->in(record))) continue;
    std::copy(record.begin(), record.end(), thin.begin() + static_cast<std::ptrdiff_t>(cursor));
    newOffsets[slot] = static_cast<uint16_t>(cursor);
    cursor += record.size();
    kept = slot + 1;
  }
  for (size_t slot = 0; slot < kept; ++slot) writeU16(thin.data() + kPageSize - 2 * (slot + 1), newOffsets[slot]);
  writeU16(thin.data() + kSlotCountOffset, static_cast<uint16_t>(kept));
  writeU16(thin.data() + kFreeDataOffset, static_cast<uint16_t>(cursor));
  writeU16(thin.data() + kFreeCountOffset, static_cast<uint16_t>(kPageSize - 2 * kept - cursor));
  return thin;
}

void add(std::vector<fuzz::PlacedPage>& pages, std::optional<fuzz::PlacedPage> page, size_t limit = kMaxSeedPages) {
  if (!page || pages.size() >= limit) return;
  for (const auto& held : pages)
    if (held.position == page->position) return;
  pages.push_back(std::move(*page));
}

// Pages of one real file that a seed may place at their own positions.
class CorpusFile {
 public:
  explicit CorpusFile(const std::string& path) : path_(path), file_(path, false, &frame_) {}

  bool usable() const { return file_.opened(); }
  const DatabaseFile& file() const { return file_; }

  // A page at its position in the real file; seeds renumber them before writing.
  std::optional<fuzz::PlacedPage> page(int32_t position) const {
    if (position < 0 || position > UINT16_MAX) return std::nullopt;
    auto bytes = file_.readRawPage(position);
    if (!bytes) return std::nullopt;
    return fuzz::PlacedPage{static_cast<uint16_t>(position), std::move(*bytes)};
  }

  std::vector<int32_t> positionsOf(const PageMap& map, int32_t objectId) const {
    std::vector<int32_t> positions;
    auto it = map.find(objectId);
    if (it == map.end()) return positions;
    for (const MappedPage& entry : it->second)
      if (entry.fileId == 1 && entry.pageNumber <= UINT16_MAX) positions.push_back(entry.pageNumber);
    return positions;
  }

  // The file's catalog, loaded once.
  Catalog& catalog() {
    if (!catalogLoaded_) loadCatalog(file_, catalog_, path_);
    catalogLoaded_ = true;
    return catalog_;
  }

  // Where the listing finds a table's rows: the first IAM page of its data and its first
  // data pages.
  std::vector<int32_t> tablePositions(const ObjectRow& object, size_t dataPages) {
    std::vector<int32_t> positions;
    Catalog& tables = catalog();
    if (tables.prepareObjectSchema(object.name, object.type, {}).empty()) return positions;
    PageId iam = tables.schema.inRowAllocUnit.firstIamPage;
    if (iam.fileId == 1) positions.push_back(iam.pageNumber);
    TablePageList list = TablePageFinder(file_, tables, frame_).find(false);
    for (size_t k = 0; k < list.pages.size() && k < dataPages; ++k)
      if (list.pages[k].fileId == 1) positions.push_back(list.pages[k].pageNumber);
    return positions;
  }

  // Text pages (types 3 and 4) that some (page, file 1) address in the bytes names.
  std::vector<int32_t> textPagesNamedIn(std::span<const uint8_t> bytes) const {
    std::vector<int32_t> positions;
    for (size_t at = 0; at + 6 <= bytes.size(); ++at) {
      uint32_t position = readU32(bytes.data() + at);
      if (readU16(bytes.data() + at + 4) != 1 || position == 0 || position > UINT16_MAX) continue;
      auto bytesThere = file_.readRawPage(position);
      if (bytesThere && ((*bytesThere)[1] == 3 || (*bytesThere)[1] == 4)) positions.push_back(static_cast<int32_t>(position));
    }
    return positions;
  }

  // The boot page and the pages of every system table the catalog load reads. The type
  // table stays whole; the first page of every other table keeps its first records, and
  // every page the records of the objects mentioned (and, in the storage tables, of the
  // system tables).
  std::vector<fuzz::PlacedPage> catalogPages(const Mentions& mentions, const Mentions& withSystem) const {
    std::vector<fuzz::PlacedPage> pages;
    if (auto boot = page(kBootPosition)) pages.push_back(std::move(*boot));
    const bool legacyLayout = positionsOf(file_.systemPageMap, kObjectsObject).empty();
    for (int32_t objectId : kCatalogObjects) {
      const bool whole = objectId == kScalarTypesObject || (legacyLayout && objectId == kLegacyTypesObject);
      const bool storage = std::find(std::begin(kStorageObjects), std::end(kStorageObjects), objectId) != std::end(kStorageObjects);
      bool first = true;
      for (int32_t position : positionsOf(file_.systemPageMap, objectId)) {
        auto candidate = page(position);
        if (!candidate || !catalogDataPage(candidate->bytes)) continue;
        if (!whole)
          candidate->bytes = thinnedPage(candidate->bytes, first ? kLeadingCatalogRecords : 0, storage ? &withSystem : &mentions);
        if (first || slotCountOf(candidate->bytes) > 0) add(pages, std::move(candidate), kMaxCatalogPages);
        first = false;
      }
    }
    return pages;
  }

  // The storage of the system tables the load reads, to add to a seed's mentions.
  Mentions withSystemStorage(Mentions mentions) {
    for (int32_t objectId : kCatalogObjects) mentions.addStorage(catalog(), objectId);
    return mentions;
  }

 private:
  std::string path_;
  HeadlessFrame frame_;
  DatabaseFile file_;
  Catalog catalog_{&file_};
  bool catalogLoaded_ = false;
};

// Old page number to new, for the pages of one seed.
using Renumbering = std::map<uint32_t, uint32_t>;

// Rewrites every (page number, file 1) pointer to a renumbered page: page headers,
// chain links, IAM slots, catalog roots, text and root pointers.
void applyRenumbering(std::vector<uint8_t>& bytes, const Renumbering& numbers) {
  const std::vector<uint8_t> original = bytes;
  for (size_t at = 0; at + 6 <= original.size(); ++at) {
    if (readU16(original.data() + at + 4) != 1) continue;
    auto it = numbers.find(readU32(original.data() + at));
    if (it == numbers.end() || it->first == it->second) continue;
    for (int b = 0; b < 4; ++b) bytes[at + static_cast<size_t>(b)] = static_cast<uint8_t>(it->second >> (8 * b));
  }
}

// New page numbers for a seed's pages: the file's first pages (header, allocation
// maps, boot page) keep theirs, the rest follow in order, so the seed's file is small.
// Pages beyond the last position are left out.
Renumbering renumberPages(std::vector<fuzz::PlacedPage>& pages) {
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  Renumbering numbers;
  uint32_t next = kBootPosition + 1;
  for (const auto& page : pages) {
    if (page.position <= kBootPosition) numbers[page.position] = page.position;
    else if (next <= fuzz::kMaxPagePosition) numbers[page.position] = next++;
  }
  std::erase_if(pages, [&](const auto& page) { return !numbers.contains(page.position); });
  for (auto& page : pages) {
    applyRenumbering(page.bytes, numbers);
    page.position = static_cast<uint16_t>(numbers[page.position]);
  }
  return numbers;
}

void pageSeeds(const CorpusFile& corpus, SeedWriter& out) {
  std::set<int> typesTaken;
  for (int32_t p = 1; p <= std::min<int64_t>(UINT16_MAX, corpus.file().pageCount() - 1); ++p) {
    auto page = corpus.page(p);
    if (!page || !typesTaken.insert(page->bytes[1]).second) continue;
    out.write("page", join({{0}, u16Bytes(0), page->bytes}));
    out.write("page", join({{3}, u16Bytes(1), page->bytes}));
  }
}

void recordSeeds(const CorpusFile& corpus, SeedWriter& out) {
  int written = 0;
  for (auto it = corpus.file().dataPageMap.rbegin(); it != corpus.file().dataPageMap.rend(); ++it) {
    const auto& [objectId, entries] = *it;
    if (isCatalogOwner(objectId) || written >= 4) continue;
    auto page = corpus.page(entries.front().pageNumber);
    if (!page) continue;
    uint16_t firstSlot = readU16(page->bytes.data() + kPageSize - 2);
    if (firstSlot < 96 || firstSlot >= kPageSize) continue;
    out.write("record", join({{0}, u16Bytes(firstSlot), u16Bytes(static_cast<uint16_t>(kPageSize - firstSlot)), page->bytes}));
    std::vector<uint8_t> withColumns = join({{1, 4}, {9, 4, 0, 0, 0, 0}, {17, 50, 0, 0, 0, 8}, {11, 100, 0, 0, 0, 8},
                                             {4, 8, 0, 0, 0, 1}, page->bytes});
    out.write("compressed_record", withColumns);
    ++written;
  }
}

// The large-value pointers in the records of the user tables: text pointers (16 bytes)
// and root pointers (up to 36 bytes).
struct ValuePointers {
  std::vector<std::vector<uint8_t>> text;
  std::vector<std::vector<uint8_t>> roots;
};

ValuePointers valuePointers(const CorpusFile& corpus) {
  constexpr size_t kRootBytes = 36;
  ValuePointers found;
  for (const auto& [objectId, entries] : corpus.file().dataPageMap) {
    if (isCatalogOwner(objectId)) continue;
    for (const MappedPage& entry : entries) {
      auto page = corpus.file().loadDataPage({1, entry.pageNumber});
      if (!page) continue;
      for (size_t i = 0; i < page->records().size(); ++i) {
        const CPrimaryRecord* record = page->record(i);
        if (!record) continue;
        for (const VarColumn& column : record->varColumns) {
          if (!column.complex || !column.data) continue;
          if (column.length == kTextPointerLength) found.text.push_back(column.data->toVector());
          else if (column.data->size() <= kRootBytes) {
            found.roots.push_back(column.data->toVector());
            found.roots.back().resize(kRootBytes, 0);
          }
        }
      }
    }
  }
  return found;
}

// Seeds of a few text pages each: the pages a text pointer and a root pointer of the
// file name, and the pages those name in turn, each seed with other value flags.
void largeValueSeeds(const CorpusFile& corpus, SeedWriter& out) {
  ValuePointers pointers = valuePointers(corpus);
  const uint8_t flagChoices[] = {0, 1, 4, 8};
  const size_t groups = std::min(kSeedGroupsPerFile, std::max(pointers.text.size(), pointers.roots.size()));
  for (size_t group = 0; group < groups; ++group) {
    auto pick = [&](const std::vector<std::vector<uint8_t>>& list, size_t length) {
      if (list.empty()) return std::vector<uint8_t>(length, 0);
      return list[group * list.size() / groups];
    };
    std::vector<uint8_t> pointer = pick(pointers.text, kTextPointerLength);
    std::vector<uint8_t> root = pick(pointers.roots, 36);
    std::vector<fuzz::PlacedPage> pages;
    for (const auto& named : {pointer, root})
      for (int32_t position : corpus.textPagesNamedIn(named)) add(pages, corpus.page(position), kTextPagesPerSeed);
    for (size_t k = 0; k < pages.size() && pages.size() < kTextPagesPerSeed; ++k)
      for (int32_t position : corpus.textPagesNamedIn(pages[k].bytes)) add(pages, corpus.page(position), kTextPagesPerSeed);
    if (pages.empty()) continue;
    Renumbering numbers = renumberPages(pages);
    applyRenumbering(pointer, numbers);
    applyRenumbering(root, numbers);
    out.write("large_value", join({{0, flagChoices[group % std::size(flagChoices)]}, pointer, root,
                                   fuzz::encodePageBlocks(pages)}));
  }
}

bool isModule(const std::string& type) {
  for (const char* module : {"V ", "P ", "FN", "IF", "TF", "TR"})
    if (type == module) return true;
  return false;
}

// Small databases cut from a real file: its catalog thinned to the system tables and a
// few user tables and modules, then (for the whole path) those tables' first IAM page,
// first data pages and the text pages their records name. Each file gives a few such seeds,
// each about other tables.
void databaseSeeds(CorpusFile& corpus, SeedWriter& out) {
  std::vector<ObjectRow> tables, modules;
  for (const ObjectRow& object : corpus.catalog().objects) {
    if (object.type == "U ") tables.push_back(object);
    else if (isModule(object.type)) modules.push_back(object);
  }
  const size_t limit = fuzz::kMaxPagePosition - kBootPosition;
  for (size_t group = 0; group < kSeedGroupsPerFile && (group == 0 || group * kTablesPerSeed < tables.size()); ++group) {
    Mentions mentions;
    std::vector<int32_t> tablePositions;
    for (size_t k = group * kTablesPerSeed; k < tables.size() && k < (group + 1) * kTablesPerSeed; ++k) {
      mentions.addObject(corpus.catalog(), tables[k].id);
      for (int32_t position : corpus.tablePositions(tables[k], 2)) tablePositions.push_back(position);
    }
    if (group < modules.size()) mentions.addObject(corpus.catalog(), modules[group].id);
    std::vector<fuzz::PlacedPage> pages = corpus.catalogPages(mentions, corpus.withSystemStorage(mentions));
    if (pages.empty()) return;
    if (group == 0) {
      std::vector<fuzz::PlacedPage> catalog = pages;
      renumberPages(catalog);
      out.write("catalog_load", fuzz::encodePageSet(0, catalog));
    }
    std::vector<fuzz::PlacedPage> tablePages;
    for (int32_t position : tablePositions) {
      auto page = corpus.page(position);
      if (page) page->bytes = thinnedPage(page->bytes, kLeadingDataRecords, nullptr);
      add(tablePages, std::move(page), limit);
    }
    for (const auto& tablePage : std::vector<fuzz::PlacedPage>(tablePages))
      for (int32_t position : corpus.textPagesNamedIn(tablePage.bytes))
        if (tablePages.size() < tablePositions.size() + kTextPagesPerSeed) add(tablePages, corpus.page(position), limit);
    for (auto& tablePage : tablePages) add(pages, std::move(tablePage), limit);
    renumberPages(pages);
    out.write("open_scan_list", fuzz::encodePageSet(0, pages));
    out.write("open_scan_list", fuzz::encodePageSet(8, pages));
    out.write("commands", fuzz::encodePageSet(group % 2, pages));
  }
}

void sampleDatabaseSeeds(SeedWriter& out) {
  std::vector<uint8_t> bytes = sample::buildSampleDatabase();
  std::vector<fuzz::PlacedPage> pages;
  for (size_t p = 0; p * kPageSize < bytes.size() && p <= UINT16_MAX; ++p) {
    auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(p * kPageSize);
    std::vector<uint8_t> page(begin, begin + std::min<std::ptrdiff_t>(kPageSize, bytes.end() - begin));
    page.resize(kPageSize, 0);
    if (std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0; })) continue;
    pages.push_back({static_cast<uint16_t>(p), std::move(page)});
  }
  renumberPages(pages);
  out.write("open_scan_list", fuzz::encodePageSet(0, pages));
  out.write("catalog_load", fuzz::encodePageSet(0, pages));
  out.write("commands", fuzz::encodePageSet(1, pages));
  // The same pages read as a backup of them, uncompressed and compressed.
  out.write("commands", fuzz::encodePageSet(33, pages));
  out.write("commands", fuzz::encodePageSet(97, pages));
}

void textSeeds(SeedWriter& out) {
  const std::vector<std::vector<uint8_t>> scsu = {
      {'N', 'o', 'r', 't', 'h', 'w', 'i', 'n', 'd'},
      {0x0F, 0x00, 0x41, 0x00, 0xE9, 0x4E, 0x2D},        // Unicode mode
      {0x12, 0x9C, 0xBE, 0xC1, 0xBA, 0xB2, 0xB0},        // window for Cyrillic
      {0x0B, 0xF8, 0x80, 0x81, 0x0E, 0xD8, 0x3D, 0xDE, 0x00},  // extended window, quoted surrogate
      {0x01, 0x80, 0x19, 0x41, 0x1D, 0x0C, 0x80},
  };
  for (const auto& bytes : scsu) out.write("scsu", bytes);

  using namespace orodorev::test;
  std::vector<TreeNode> document = {element({u"", u"order", u""}, {{{u"", u"id", u""}, {fixedValue(0x02, 42, 4)}}},
                                            {valueNode(nvarcharValue(u"first & <second>")),
                                             element({u"p", u"when", u"urn:x"}, {}, {valueNode(xsdDateTimeValue(2020, 2, 29, 12, 30, 0, 5))}),
                                             valueNode(decimalValue(0x87, 10, 2, true, {0x39, 0x30, 0, 0})),
                                             valueNode(blobValue(0x85, {1, 2, 3, 250})),
                                             valueNode(floatValue(2.5))})};
  std::vector<uint8_t> xml = encodeTree(document);
  out.write("binary_xml", join({{3}, xml}));
  out.write("binary_xml", join({{0}, encodeTree(document, 2)}));
  out.write("binary_xml", join({{1}, encodeTree({valueNode(timedValue(0x7B, 7, 123456789, 737000, 90))}, 2)}));
}

void valueSeeds(SeedWriter& out) {
  const std::vector<uint8_t> pattern = {0x39, 0x30, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00,
                                        0x80, 0x9F, 0x0B, 0x00, 0x10, 0x20, 0x30, 0x40};
  for (uint8_t kind = 0; kind < 35; ++kind) {
    uint16_t declared = kind == 23 || kind == 24 ? 9 : 16;
    out.write("value_rendering", join({{0, kind}, u16Bytes(declared), {18, 4, 2, 0}, pattern}));
  }
  // sql_variant: base type, version, properties, value.
  out.write("value_rendering", join({{0, 20}, u16Bytes(16), {0, 0, 2, 0}, {0xA7, 1, 0x09, 0x04, 0xD0, 0, 8, 0, 'a', 'b'}}));
}

// Small generated backups, uncompressed and compressed, and the coded bytes of the
// compressed ones' records: a few extents each, so an input reads in microseconds.
void backupSeeds(SeedWriter& writer, const fs::path& out) {
  constexpr int32_t kSeedPages = 16;
  std::vector<std::vector<uint8_t>> pages;
  for (int32_t number = 0; number < kSeedPages; ++number) {
    std::vector<uint8_t> page(kPageSize, 0);
    page[0] = 1;
    page[1] = kDataPageType;
    writeU32(page.data() + 32, static_cast<uint32_t>(number));
    writeU16(page.data() + 36, 1);
    for (size_t k = kPageHeaderSize; k < page.size(); k += 97) page[k] = static_cast<uint8_t>(number + k);
    pages.push_back(std::move(page));
  }
  fs::path scratch = out / "backup.tmp";
  for (int64_t blockSize : {1024, 4096})
    for (bool compressed : {false, true}) {
      sample::BackupMediaOptions media;
      media.blockSize = blockSize;
      media.compressed = compressed;
      sample::BackupWriter backup(scratch.string(), media);
      backup.writeSet(sample::BackupSetOptions(), {sample::pagesFeed(pages)});
      backup.close();
      std::ifstream in(scratch, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      writer.write("backup_container", bytes);
      if (!compressed) continue;
      for (int64_t at = backup::kCompressedFileHeaderSize; at + backup::kChunkHeaderSize < static_cast<int64_t>(bytes.size());) {
        auto record = backup::decodeRecordHeader(bytes.data() + at, static_cast<int64_t>(bytes.size()) - at);
        if (!record) {
          int64_t rawBlock = readU16(bytes.data() + at + 8);  // its size
          if (rawBlock == 0) break;
          at += rawBlock;
          continue;
        }
        if (record->kind == backup::kChunkRecord) {
          std::vector<uint8_t> seed{static_cast<uint8_t>(record->decodedSize / backup::kChunkUnit - 1)};
          seed.insert(seed.end(), bytes.begin() + at + backup::kChunkHeaderSize, bytes.begin() + at + record->totalSize);
          writer.write("xpress_chunk", seed);
        }
        at += record->totalSize;
      }
    }
  fs::remove(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_fuzz_seeds CORPUS_DIR OUT_DIR\n";
    return 2;
  }
  fs::path out(argv[2]);
  fs::remove_all(out);
  SeedWriter writer(out);
  fuzz::applyOptions({});
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(argv[1], error))
    if (entry.path().extension() == ".mdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    CorpusFile corpus(path.string());
    if (!corpus.usable()) continue;
    pageSeeds(corpus, writer);
    recordSeeds(corpus, writer);
    largeValueSeeds(corpus, writer);
    databaseSeeds(corpus, writer);
  }
  sampleDatabaseSeeds(writer);
  textSeeds(writer);
  valueSeeds(writer);
  backupSeeds(writer, out);
  return 0;
}
