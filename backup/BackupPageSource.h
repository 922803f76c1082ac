#pragma once
// A backup set read as a database: its pages, its data files and what its own header
// says of the database.

#include <memory>

#include "backup/BackupReader.h"
#include "storage/PageSource.h"

namespace orodorev::backup {

class BackupPageSource : public PageSource {
 public:
  explicit BackupPageSource(std::shared_ptr<const BackupReader> reader);

  std::vector<File> files() const override { return files_; }
  Facts facts() const override;
  bool readPage(PageId page, uint8_t* out) const override { return reader_->readPage(page, out); }
  void forEachPage(const Visit& visit) const override { reader_->forEachPage(visit); }

  const BackupReader& reader() const { return *reader_; }

 private:
  std::shared_ptr<const BackupReader> reader_;
  std::vector<File> files_;
};

}  // namespace orodorev::backup
