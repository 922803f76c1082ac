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
#include "browser/TablePages.h"
#include "catalog/Catalog.h"
#include "fuzz/FuzzInput.h"
#include "rows/LargeObjectPointers.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "tests/BinaryXmlEncoder.h"
#include "tools/SampleDatabase.h"

using namespace orodorev;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxSeedPages = 16;
constexpr int32_t kBootPosition = 9;
constexpr int32_t kModuleTextObject = 60;
constexpr size_t kMaxCatalogPages = 40;
constexpr int32_t kCatalogObjects[] = {1, 2, 3, 4, 5, 7, 8, 13, 34, 41, 50, 54, 55, 64, 74, 99, 2187};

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

  std::vector<int32_t> positionsOfType(int pageType) const {
    std::vector<int32_t> positions;
    for (int32_t p = 1; p <= std::min<int64_t>(UINT16_MAX, file_.pageCount() - 1); ++p)
      if (auto bytes = file_.readRawPage(p); bytes && (*bytes)[1] == pageType) positions.push_back(p);
    return positions;
  }

  // Where the listing finds the user tables' rows: each table's IAM pages and its
  // first data pages, in the order the catalog lists the tables.
  std::vector<int32_t> userTablePositions(size_t dataPagesPerTable) {
    std::vector<int32_t> positions;
    Catalog catalog(&file_);
    loadCatalog(file_, catalog, path_);
    for (const ObjectRow& object : catalog.objects) {
      if (object.type != "U " || catalog.prepareObjectSchema(object.name, object.type, {}).empty()) continue;
      PageId iam = catalog.schema.inRowAllocUnit.firstIamPage;
      if (iam.fileId == 1) positions.push_back(iam.pageNumber);
      for (int32_t position : positionsOf(file_.iamPageMap, object.id)) positions.push_back(position);
      TablePageList list = TablePageFinder(file_, catalog, frame_).find(false);
      for (size_t k = 0; k < list.pages.size() && k < dataPagesPerTable; ++k)
        if (list.pages[k].fileId == 1) positions.push_back(list.pages[k].pageNumber);
    }
    return positions;
  }

  // The boot page and the first page of every system table the catalog load reads,
  // then their further pages while the budget lasts (module texts excepted: they are
  // long and the first page shows their shape), so the seed's catalog is whole for a
  // small database.
  std::vector<fuzz::PlacedPage> catalogPages(size_t budget) const {
    std::vector<fuzz::PlacedPage> pages;
    if (auto boot = page(kBootPosition)) pages.push_back(std::move(*boot));
    std::vector<fuzz::PlacedPage> further;
    for (int32_t objectId : kCatalogObjects) {
      bool first = true;
      for (int32_t position : positionsOf(file_.systemPageMap, objectId)) {
        auto candidate = page(position);
        if (!candidate || !catalogDataPage(candidate->bytes)) continue;
        if (first) pages.push_back(std::move(*candidate));
        else if (objectId != kModuleTextObject) further.push_back(std::move(*candidate));
        first = false;
      }
    }
    for (auto& extra : further)
      if (pages.size() < budget) pages.push_back(std::move(extra));
    return pages;
  }

 private:
  std::string path_;
  HeadlessFrame frame_;
  DatabaseFile file_;
};

void add(std::vector<fuzz::PlacedPage>& pages, std::optional<fuzz::PlacedPage> page, size_t limit = kMaxSeedPages) {
  if (!page || pages.size() >= limit) return;
  for (const auto& held : pages)
    if (held.position == page->position) return;
  pages.push_back(std::move(*page));
}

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

void largeValueSeeds(const CorpusFile& corpus, SeedWriter& out) {
  std::vector<fuzz::PlacedPage> textPages;
  for (int type : {3, 4})
    for (int32_t position : corpus.positionsOfType(type)) add(textPages, corpus.page(position));
  if (textPages.empty()) return;
  // A text pointer and a root pointer taken from the records of the user tables.
  std::vector<uint8_t> pointer(kTextPointerLength, 0);
  std::vector<uint8_t> root(36, 0);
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
          if (column.length == kTextPointerLength) pointer = *column.data;
          else if (column.data->size() <= root.size()) std::copy(column.data->begin(), column.data->end(), root.begin());
        }
      }
    }
  }
  Renumbering numbers = renumberPages(textPages);
  applyRenumbering(pointer, numbers);
  applyRenumbering(root, numbers);
  std::vector<uint8_t> blocks = fuzz::encodePageBlocks(textPages);
  for (uint8_t flags : {0, 1, 4, 8}) out.write("large_value", join({{0, flags}, pointer, root, blocks}));
}

void databaseSeeds(CorpusFile& corpus, SeedWriter& out) {
  std::vector<fuzz::PlacedPage> catalog = corpus.catalogPages(kMaxCatalogPages);
  if (catalog.empty()) return;
  std::vector<fuzz::PlacedPage> renumbered = catalog;
  renumberPages(renumbered);
  out.write("catalog_load", fuzz::encodePageSet(0, renumbered));

  // The catalog plus the pages of the first user tables: IAM, data and text pages.
  std::vector<fuzz::PlacedPage> database = catalog;
  const size_t limit = fuzz::kMaxPagePosition - kBootPosition;
  for (int32_t position : corpus.userTablePositions(2)) add(database, corpus.page(position), limit);
  for (int32_t position : corpus.positionsOfType(3)) add(database, corpus.page(position), limit);
  renumberPages(database);
  out.write("open_scan_list", fuzz::encodePageSet(0, database));
  out.write("open_scan_list", fuzz::encodePageSet(8, database));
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
  return 0;
}
