/*
 * Makes synthetic data pages for the backup tests and writes them as one backup set through
 * BackupWriter. Each page carries its own number and file id in its header, with a checksum
 * computed last over the finished page.
 */
#include "tests/BackupTestSupport.h"

#include <algorithm>

#include "storage/PageVerification.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"

namespace orodorev::test {

std::vector<PageBytes> generatedPages(int32_t count, int version, const std::vector<int32_t>& missing, int16_t fileId) {
  std::vector<PageBytes> pages;
  for (int32_t number = 0; number < count; ++number) {
    if (std::find(missing.begin(), missing.end(), number) != missing.end()) continue;
    PageBytes page(kPageSize, 0);
    page[0] = 1;
    page[1] = kDataPageType;
    // The value at offset 24 cycles through 100, 101 and 102 with the number.
    writeU32(page.data() + 24, static_cast<uint32_t>(100 + number % 3));
    writeU32(page.data() + 32, static_cast<uint32_t>(number));
    writeU16(page.data() + 36, static_cast<uint16_t>(fileId));
    // The seed mixes number and version, so each version gives every page a different body.
    uint32_t state = static_cast<uint32_t>(number * 2654435761u + version * 40503u + 1);
    for (int k = kPageHeaderSize; k < kPageSize; ++k) {
      state = state * 1103515245u + 12345u;
      // Pages 3, 10, 17 and so on get raw bytes. The others draw from the 24-character alphabet.
      page[k] = number % 7 == 3 ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>("etaoin shrdlu,0123456789"[(state >> 16) % 24]);
    }
    writeU16(page.data() + 4, 0x200);  // the page carries a checksum
    // Written after every other byte, including the flag, so the checksum covers the page as
    // stored.
    writeU32(page.data() + 60, pageChecksum(page.data()));
    pages.push_back(std::move(page));
  }
  return pages;
}

void writeBackup(const std::string& path, const sample::BackupMediaOptions& media, const sample::BackupSetOptions& set,
                 const std::vector<PageBytes>& pages, const std::vector<PageBytes>& again) {
  sample::BackupWriter writer(path, media);
  std::vector<sample::PageFeed> streams{sample::pagesFeed(pages)};
  // A second stream is written only when `again` holds pages.
  if (!again.empty()) streams.push_back(sample::pagesFeed(again));
  writer.writeSet(set, streams);
  writer.close();
}

std::string backupsDir() { return ORODOREV_BACKUPS_DIR; }

}  // namespace orodorev::test
