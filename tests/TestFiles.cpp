/*
 * Builds synthetic reader inputs: blank data pages with header fields at fixed offsets, slot
 * arrays and record bytes written into them, files holding those bytes in a temporary directory,
 * and the sorted list of corpus data files. makePage comes first. When both are used, setSlots
 * goes before putBytes, because putBytes reads the slot count to find where the record area ends.
 */
#include "tests/TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"

namespace orodorev::test {

TempDir::TempDir() {
  // mkdtemp fills in the XXXXXX in place, which needs the writable buffer that std::string::data
  // gives.
  std::string pattern = (std::filesystem::temp_directory_path() / "orodorev-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::vector<uint8_t> makePage(int32_t objectId, uint8_t pageType, int32_t thisPage,
                              int16_t fileId) {
  std::vector<uint8_t> page(kPageSize, 0);
  page[0] = 1;
  page[1] = pageType;
  writeU32(page.data() + 24, static_cast<uint32_t>(objectId));
  writeU16(page.data() + 28, kPageSize - kPageHeaderSize);  // free bytes
  writeU16(page.data() + 30, kPageHeaderSize);               // where free space starts
  writeU32(page.data() + 32, static_cast<uint32_t>(thisPage));
  writeU16(page.data() + 36, static_cast<uint16_t>(fileId));
  return page;
}

std::vector<uint8_t> makeDatabaseBytes(int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    // Pages 0 and 9 get object id 99, and page 0 alone gets type 15; count 3 gives types 15, 13,
    // 13 numbered 0, 1, 2.
    int32_t owner = (i == 0 || i == 9) ? 99 : 0;
    auto page = makePage(owner, i == 0 ? 15 : 13, i);
    bytes.insert(bytes.end(), page.begin(), page.end());
  }
  return bytes;
}

void setSlots(std::vector<uint8_t>& page, const std::vector<uint16_t>& offsets) {
  // Slot j sits at 8190 - 2j, so the array grows down from the end: slot 0 at 8190, slot 1 at
  // 8188.
  writeU16(page.data() + 22, static_cast<uint16_t>(offsets.size()));
  for (size_t j = 0; j < offsets.size(); ++j) writeU16(page.data() + 8190 - 2 * j, offsets[j]);
}

// Bytes put in the record area move the page's free space pointer past them, as
// records added to a page do.
void putBytes(std::vector<uint8_t>& page, size_t offset, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(offset));
  size_t end = offset + bytes.size();
  // The pointer at 30 moves only for bytes that start at or past the header, end before the slot
  // array and reach past the current pointer, so writes into the header or the slots leave it
  // alone. A negative slot count counts as none.
  if (offset >= kPageHeaderSize && end < kPageSize - 2 * static_cast<size_t>(std::max<int16_t>(readI16(page.data() + 22), 0)) &&
      end > readU16(page.data() + 30))
    writeU16(page.data() + 30, static_cast<uint16_t>(end));
}

std::vector<uint8_t> plainRecord(uint8_t status, const std::vector<uint8_t>& fixed, uint16_t columns,
                                 const std::vector<std::vector<uint8_t>>& varValues) {
  // Example: status 0x30, 4 fixed bytes, 3 columns and values of 3 and 2 bytes give a fixed end of
  // 8, a 1-byte zero null bitmap at 10, the value count at 11 and end offsets 20 and 22, 22 bytes
  // in all.
  std::vector<uint8_t> record = {status, 0, 0, 0};
  writeU16(record.data() + 2, static_cast<uint16_t>(4 + fixed.size()));
  record.insert(record.end(), fixed.begin(), fixed.end());
  auto append16 = [&](uint16_t v) {
    record.push_back(static_cast<uint8_t>(v));
    record.push_back(static_cast<uint8_t>(v >> 8));
  };
  append16(columns);
  if (status & 0x10) record.insert(record.end(), (columns + 7) / 8, 0);
  if (status & 0x20) {
    append16(static_cast<uint16_t>(varValues.size()));
    size_t end = record.size() + 2 * varValues.size();
    for (const auto& value : varValues) {
      end += value.size();
      append16(static_cast<uint16_t>(end));
    }
    for (const auto& value : varValues) record.insert(record.end(), value.begin(), value.end());
  }
  return record;
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string corpusDir() { return ORODOREV_CORPUS_DIR; }

std::vector<std::string> corpusDataFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // A missing corpus directory yields an empty list instead of throwing; sorting keeps the file
  // order the same on each run.
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir(), error))
    if (entry.path().extension() == ".mdf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orodorev::test
