#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"

namespace orodorev::fuzz {

uint8_t InputReader::u8() { return pos_ < bytes_.size() ? bytes_[pos_++] : (++pos_, 0); }

uint16_t InputReader::u16() {
  uint16_t low = u8();
  return static_cast<uint16_t>(low | (u8() << 8));
}

uint32_t InputReader::u32() {
  uint32_t low = u16();
  return low | (static_cast<uint32_t>(u16()) << 16);
}

std::span<const uint8_t> InputReader::take(size_t count) {
  size_t start = std::min(pos_, bytes_.size());
  size_t length = std::min(count, bytes_.size() - start);
  pos_ += count;
  return bytes_.subspan(start, length);
}

ReadOptions decodeOptions(uint8_t bits) {
  return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0};
}

void applyOptions(const ReadOptions& options) {
  static bool collationsRead = [] {
    const char* folder = std::getenv("ORODOREV_COLLATION_DIR");
    readCollationTable(folder ? std::string(folder) + "/" : executableFolder(), appState().collations);
    return true;
  }();
  (void)collationsRead;
  resetApplicationState();
  ApplicationState& state = appState();
  state.showDeleted = options.showDeleted;
  state.showAdvancedDeleted = options.showAdvancedDeleted;
  state.isSql2000 = options.sql2000;
  state.recoveryMode = options.advanced ? RecoveryMode::Advanced : RecoveryMode::Standard;
  if (options.manualCollation) {
    state.autoCollation = false;
    state.manualCollationId = 53256;
  }
}

namespace {

constexpr size_t kMaxFileBytes = (kMaxPagePosition + 1u) * kPageBytes;

// Walks the blocks of a page set: position, head and tail of each page.
template <typename Visit>
void forEachPageBlock(std::span<const uint8_t> blocks, Visit visit) {
  InputReader input(blocks);
  while (!input.rest().empty()) {
    uint16_t position = static_cast<uint16_t>(input.u16() % (kMaxPagePosition + 1));
    auto head = input.take(std::min<size_t>(input.u16(), kPageBytes));
    auto tail = input.take(std::min<size_t>(input.u16(), kPageBytes - head.size()));
    visit(position, head, tail);
  }
}

}  // namespace

std::vector<uint8_t> encodePageSet(uint8_t options, const std::vector<PlacedPage>& pages) {
  std::vector<uint8_t> bytes{options};
  std::vector<uint8_t> blocks = encodePageBlocks(pages);
  bytes.insert(bytes.end(), blocks.begin(), blocks.end());
  return bytes;
}

namespace {

void appendU16(std::vector<uint8_t>& bytes, size_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// The longest run of zeros in a page: what its block leaves out.
std::pair<size_t, size_t> longestZeroRun(const std::vector<uint8_t>& page) {
  size_t bestStart = page.size(), bestLength = 0;
  for (size_t at = 0; at < page.size();) {
    if (page[at] != 0) {
      ++at;
      continue;
    }
    size_t start = at;
    while (at < page.size() && page[at] == 0) ++at;
    if (at - start > bestLength) bestStart = start, bestLength = at - start;
  }
  return {bestStart, bestLength};
}

}  // namespace

std::vector<uint8_t> encodePageBlocks(const std::vector<PlacedPage>& pages) {
  std::vector<uint8_t> bytes;
  for (const PlacedPage& page : pages) {
    auto [gapStart, gapLength] = longestZeroRun(page.bytes);
    appendU16(bytes, page.position);
    appendU16(bytes, gapStart);
    bytes.insert(bytes.end(), page.bytes.begin(), page.bytes.begin() + static_cast<std::ptrdiff_t>(gapStart));
    size_t tailStart = gapStart + gapLength;
    appendU16(bytes, page.bytes.size() - tailStart);
    bytes.insert(bytes.end(), page.bytes.begin() + static_cast<std::ptrdiff_t>(tailStart), page.bytes.end());
  }
  return bytes;
}

MemoryFile::MemoryFile() {
  descriptor_ = ::memfd_create("fuzz-database", MFD_CLOEXEC);
  if (descriptor_ < 0) std::abort();
  void* mapping = ::mmap(nullptr, kMaxFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
  if (mapping == MAP_FAILED) std::abort();
  mapping_ = static_cast<uint8_t*>(mapping);
  written_.assign(kMaxPagePosition + 1u, false);
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() {
  ::munmap(mapping_, kMaxFileBytes);
  ::close(descriptor_);
}

MemoryFile& memoryFile() {
  static MemoryFile file;
  return file;
}

// Pages are written through the mapping; the file grows before and shrinks after, so
// no write lands past its end. Only the pages an earlier input wrote are cleared: the
// rest are zeros already.
std::vector<uint16_t> MemoryFile::assign(std::span<const uint8_t> pageSet) {
  std::vector<uint16_t> positions;
  forEachPageBlock(pageSet, [&](uint16_t position, auto, auto) { positions.push_back(position); });
  if (positions.empty()) return positions;
  const size_t pageCount = *std::max_element(positions.begin(), positions.end()) + 1u;
  if (pageCount > pageCount_ && ::ftruncate(descriptor_, static_cast<off_t>(pageCount * kPageBytes)) != 0) std::abort();
  std::vector<bool> given(kMaxPagePosition + 1u, false);
  for (uint16_t position : positions) given[position] = true;
  for (size_t position = 0; position < std::min(pageCount, pageCount_); ++position)  // the rest is cut off below
    if (written_[position] && !given[position]) std::memset(mapping_ + position * kPageBytes, 0, kPageBytes);
  forEachPageBlock(pageSet, [&](uint16_t position, std::span<const uint8_t> head, std::span<const uint8_t> tail) {
    uint8_t* page = mapping_ + size_t{position} * kPageBytes;
    if (written_[position]) std::memset(page, 0, kPageBytes);
    std::copy(head.begin(), head.end(), page);
    std::copy(tail.begin(), tail.end(), page + kPageBytes - tail.size());
    written_[position] = true;
  });
  if (pageCount < pageCount_ && ::ftruncate(descriptor_, static_cast<off_t>(pageCount * kPageBytes)) != 0) std::abort();
  for (size_t position = pageCount; position < written_.size(); ++position) written_[position] = false;
  pageCount_ = pageCount;
  return positions;
}

}  // namespace orodorev::fuzz

#include "catalog/Catalog.h"

namespace orodorev::fuzz {

std::vector<ColumnDescriptor> decodeColumns(InputReader& input, size_t count) {
  std::vector<ColumnDescriptor> columns;
  int16_t fixedOffset = 4;
  int16_t varIndex = 0;
  for (size_t k = 0; k < count; ++k) {
    int32_t kind = input.u8() % 35;
    int32_t declared = input.u16() % 8001;
    ColumnDescriptor column = makeDescriptor("c" + std::to_string(k), "t(" + std::to_string(declared) + ")", kind);
    column.declaredLength = static_cast<int16_t>(declared);
    column.precision = input.u8();
    column.scale = input.u8();
    uint8_t flags = input.u8();
    column.nullable = flags & 1;
    column.variable = flags & 2;
    column.sparse = flags & 4;
    column.columnId = static_cast<int32_t>(k + 1);
    column.ordinal = static_cast<int32_t>(k + 1);
    column.nullBit = static_cast<int32_t>(k + 1);
    column.hasLayout = true;
    column.collationId = (flags & 16) ? 53256 : 0;
    if (flags & 8) {
      column.leafOffset = static_cast<int16_t>(-1 - varIndex++);
    } else {
      column.leafOffset = fixedOffset;
      fixedOffset = static_cast<int16_t>(fixedOffset + std::min(declared, 64));
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace orodorev::fuzz
