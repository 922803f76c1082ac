/*
 * Collects whole pages for a small database file and writes them out behind ten generated leading
 * pages. Pages are numbered by position. addPage builds one at nextPageNumber(), and addBuiltPage
 * checks a prebuilt page's own number against it, so an added page's vector index plus 10 equals
 * its page number. bytes() emits the file header, the boot page and empty pages for 0–9, then the
 * added pages in order.
 */
#include "tools/PageFile.h"

#include <fstream>
#include <stdexcept>

#include "tools/PageBuilder.h"

namespace orodorev::sample {
namespace {

constexpr int32_t kFirstAddedPage = 10;
constexpr uint8_t kUnusedPageType = 0;

int32_t ownNumber(const Bytes& page) {
  // Reads the header's little-endian u32 at offset 32, the page's own number.
  return static_cast<int32_t>(page[32] | (page[33] << 8) | (page[34] << 16) | (static_cast<uint32_t>(page[35]) << 24));
}

}  // namespace

PageFile::PageFile(BootFacts boot) : boot_(std::move(boot)) {}

int32_t PageFile::nextPageNumber() const { return kFirstAddedPage + static_cast<int32_t>(pages_.size()); }

int32_t PageFile::addPage(uint8_t pageType, int32_t objectId, uint16_t indexId, const std::vector<Bytes>& records) {
  PageBuilder page(pageType, nextPageNumber());
  page.owner(objectId, indexId);
  for (const Bytes& record : records) page.addRecord(record);
  return addBuiltPage(page.finish());
}

int32_t PageFile::addBuiltPage(Bytes page) {
  if (page.size() != kPageBytes || ownNumber(page) != nextPageNumber())
    throw std::logic_error("a page added must name its own position");
  pages_.push_back(std::move(page));
  // The push has already moved nextPageNumber() on by one, so one less is the page just added.
  return nextPageNumber() - 1;
}

Bytes PageFile::bytes() const {
  int32_t pageCount = nextPageNumber();
  Bytes file;
  file.reserve(static_cast<size_t>(pageCount) * kPageBytes);
  auto append = [&file](const Bytes& page) { file.insert(file.end(), page.begin(), page.end()); };
  for (int32_t n = 0; n < kFirstAddedPage; ++n) {
    if (n == kFileHeaderPageNumber) {
      // The header gets the full page count, the leading ten included: three added pages give 13.
      append(fileHeaderPage({boot_.databaseName, boot_.databaseName + ".mdf", pageCount}));
    } else if (n == kBootPageNumber) {
      append(bootPage(boot_));
    } else {
      append(PageBuilder(kUnusedPageType, n).finish());
    }
  }
  for (const Bytes& page : pages_) append(page);
  return file;
}

void PageFile::write(const std::string& path) const {
  Bytes file = bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  // Checked after close, so a failure while flushing is reported as well.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace orodorev::sample
