/*
 * Streams a data file's pages into one backup set, after setting the set's entry for data file 1
 * to the file's actual size.
 */
#include "tools/DataFileBackup.h"

#include <stdexcept>

#include "storage/PageHeader.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev::sample {
namespace {

constexpr int64_t kBlockPages = 128;
constexpr uint8_t kPageHeaderVersion = 1;

}  // namespace

void writeDataFileBackup(const std::string& dataFile, const std::string& backupPath, const BackupMediaOptions& media,
                         BackupSetOptions set) {
  std::optional<ReadOnlyFile> file = ReadOnlyFile::open(dataFile);
  if (!file) throw std::runtime_error("cannot read " + dataFile);
  for (backup::BackedUpFile& entry : set.files)
    if (!entry.isLog && entry.fileId == 1) entry.sizeBytes = file->size();
  // Each call of the feed rereads the file 128 pages at a time, and a short read throws. Only
  // pages whose first byte is 1 are visited, as file 1 at their page number. A trailing partial
  // page is ignored. Each page pointer points into the reused block and is valid only during its
  // visit.
  PageFeed pages = [&](const std::function<void(const BackupPage&)>& visit) {
    std::vector<uint8_t> block(static_cast<size_t>(kBlockPages * kPageSize));
    int64_t pageCount = file->size() / kPageSize;
    for (int64_t first = 0; first < pageCount; first += kBlockPages) {
      int64_t count = std::min(kBlockPages, pageCount - first);
      if (file->readAt(first * kPageSize, block.data(), count * kPageSize) != count * kPageSize)
        throw std::runtime_error("cannot read " + dataFile);
      for (int64_t k = 0; k < count; ++k) {
        const uint8_t* page = block.data() + k * kPageSize;
        if (page[0] == kPageHeaderVersion) visit({1, static_cast<int32_t>(first + k), page});
      }
    }
  };
  BackupWriter writer(backupPath, media);
  writer.writeSet(set, {pages});
  writer.close();
}

}  // namespace orodorev::sample
