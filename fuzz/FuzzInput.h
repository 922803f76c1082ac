#pragma once
// What every harness shares: a reader that takes option bits and fields from the front
// of an input, the page-set layout that stands for a small database file, and the
// anonymous in-memory file the storage layer opens by path like any other.
//
// Page set: u8 options | blocks of (u16 position, u16 head length, head bytes, u16 tail
// length, tail bytes). A page is its head at its start and its tail at its end, zeros
// between: a page's records and its slot array, without the free space, so inputs stay
// small. Lengths past the page or the input are cut. The file holds each page at its
// position, zeros elsewhere.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orodorev::fuzz {

constexpr size_t kPageBytes = 8192;
// Positions beyond this are folded back, so a file never exceeds 512 KiB: opening it
// per input stays cheap. Seeds renumber their pages to fit.
constexpr uint16_t kMaxPagePosition = 63;

// Reads fields from the front of the input; past its end every field reads as zero.
class InputReader {
 public:
  explicit InputReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  bool flag() { return u8() & 1; }
  // The rest of the input.
  std::span<const uint8_t> rest() const { return bytes_.subspan(std::min(pos_, bytes_.size())); }
  std::span<const uint8_t> take(size_t count);

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Option bits at the front of an input that reads a database: deleted records, the
// SQL 2000 catalog flag, the advanced mode and a manual collation.
struct ReadOptions {
  bool showDeleted = false;
  bool showAdvancedDeleted = false;
  bool sql2000 = false;
  bool advanced = false;
  bool manualCollation = false;
};
ReadOptions decodeOptions(uint8_t bits);
// Resets the process-wide state and applies the options; loads the collation table once.
void applyOptions(const ReadOptions& options);

struct PlacedPage {
  uint16_t position = 0;
  std::vector<uint8_t> bytes;  // always 8192
};
std::vector<uint8_t> encodePageBlocks(const std::vector<PlacedPage>& pages);
std::vector<uint8_t> encodePageSet(uint8_t options, const std::vector<PlacedPage>& pages);

// A file in memory (memfd, mapped once), laid out anew for each input and opened
// through /proc.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Makes the file the pages of a page set; returns their positions in input order.
  std::vector<uint16_t> assign(std::span<const uint8_t> pageSet);
  const std::string& path() const { return path_; }

 private:
  int descriptor_ = -1;
  uint8_t* mapping_ = nullptr;
  size_t pageCount_ = 0;
  std::vector<bool> written_;  // pages that may hold bytes of an earlier input
  std::string path_;
};

// The one in-memory file of the process.
MemoryFile& memoryFile();

}  // namespace orodorev::fuzz

namespace orodorev {
struct ColumnDescriptor;
}

namespace orodorev::fuzz {

// A column layout taken from the input: per column u8 kind | u16 declared length |
// u8 precision | u8 scale | u8 flags (nullable, variable, sparse, negative leaf offset).
std::vector<ColumnDescriptor> decodeColumns(InputReader& input, size_t count);

}  // namespace orodorev::fuzz
