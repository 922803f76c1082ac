#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <cstdlib>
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

std::vector<PlacedPage> decodePageSet(std::span<const uint8_t> blocks) {
  std::vector<PlacedPage> pages;
  for (size_t at = 0; at < blocks.size(); at += kPageBlockBytes) {
    InputReader block(blocks.subspan(at));
    PlacedPage page;
    page.position = static_cast<uint16_t>(block.u16() % (kMaxPagePosition + 1));
    auto bytes = block.take(kPageBytes);
    page.bytes.assign(bytes.begin(), bytes.end());
    page.bytes.resize(kPageBytes, 0);
    pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<uint8_t> encodePageSet(uint8_t options, const std::vector<PlacedPage>& pages) {
  std::vector<uint8_t> bytes{options};
  std::vector<uint8_t> blocks = encodePageBlocks(pages);
  bytes.insert(bytes.end(), blocks.begin(), blocks.end());
  return bytes;
}

std::vector<uint8_t> encodePageBlocks(const std::vector<PlacedPage>& pages) {
  std::vector<uint8_t> bytes;
  for (const PlacedPage& page : pages) {
    bytes.push_back(static_cast<uint8_t>(page.position));
    bytes.push_back(static_cast<uint8_t>(page.position >> 8));
    bytes.insert(bytes.end(), page.bytes.begin(), page.bytes.end());
  }
  return bytes;
}

MemoryFile::MemoryFile() {
  descriptor_ = ::memfd_create("fuzz-database", MFD_CLOEXEC);
  if (descriptor_ < 0) std::abort();
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() { ::close(descriptor_); }

MemoryFile& memoryFile() {
  static MemoryFile file;
  return file;
}

void MemoryFile::assign(const std::vector<PlacedPage>& pages) {
  size_t pageCount = 0;
  for (const PlacedPage& page : pages) pageCount = std::max<size_t>(pageCount, page.position + 1u);
  if (::ftruncate(descriptor_, 0) != 0 ||
      ::ftruncate(descriptor_, static_cast<off_t>(pageCount * kPageBytes)) != 0)
    std::abort();
  for (const PlacedPage& page : pages) {
    off_t offset = static_cast<off_t>(page.position) * static_cast<off_t>(kPageBytes);
    if (::pwrite(descriptor_, page.bytes.data(), kPageBytes, offset) != static_cast<ssize_t>(kPageBytes))
      std::abort();
  }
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
