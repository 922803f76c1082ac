#include "backup/BackupPageSource.h"

#include <algorithm>

namespace orodorev::backup {

// A file's size as the backup records it; where a held page lies beyond it (or no size
// was read), the file reaches that page.
BackupPageSource::BackupPageSource(std::shared_ptr<const BackupReader> reader) : reader_(std::move(reader)) {
  for (const DatabaseFileInfo& info : reader_->databaseFiles()) {
    int64_t size = std::max(info.sizePages, reader_->heldPageEnd(info.fileId));
    files_.push_back({info.fileId, size, info.pagesHeld, info.logicalName, info.physicalName});
  }
  std::stable_sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.fileId < b.fileId; });
}

PageSource::Facts BackupPageSource::facts() const {
  if (reader_->selected() < 0) return {};
  const BackupSetInfo& set = reader_->sets()[static_cast<size_t>(reader_->selected())];
  return {set.databaseName, set.databaseVersion};
}

}  // namespace orodorev::backup
