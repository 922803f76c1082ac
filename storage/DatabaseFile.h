#pragma once
// The opened primary data file of one scan. Opening it finds where page 0 starts and
// reads every page header once, recording which object owns each page; every later
// reader asks these maps for an object's pages and reads them by position.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/FramePort.h"
#include "storage/FileRow.h"
#include "storage/MappedPage.h"
#include "storage/Page.h"
#include "storage/RecordPage.h"
#include "storage/PageId.h"
#include "storage/PageSource.h"
#include "storage/PageVerdicts.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev {

inline constexpr const char* kFileCannotBeOpen = "File cannot be open...........";
inline constexpr const char* kFileNotValid =
    "Wheteher File is not valid mdf file or file is highly corrupted...........";

class IamPage;

// The part of the maps that the primary file's own mapping gave: per key, the first
// entries (the secondary files' pages follow them), and whether that mapping reached
// the end of the file.
struct PrimaryMapping {
  PageMapSizes systemPages;
  PageMapSizes dataPages;
  PageMapSizes iamPages;
  bool complete = false;
};

class DatabaseFile {
 public:
  // Runs the whole open sequence; success shows in opened(). Progress and the scan
  // error go to the frame, which must outlive this object.
  DatabaseFile(std::string path, bool advanced, FramePort* frame);
  // A database whose pages come from a source of copies (a backup) instead of data
  // files; path names the source in messages. Every file of the database is mapped at
  // once, and a page the source does not hold is absent.
  DatabaseFile(std::shared_ptr<const PageSource> source, std::string path, bool advanced, FramePort* frame);

  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  bool opened() const { return opened_; }
  const std::string& path() const { return path_; }
  int64_t fileSize() const { return fileSize_; }
  int64_t pageCount() const { return pageCount_; }
  int64_t dataOffset() const { return dataOffset_; }
  int64_t extentCount() const { return extentCount_; }
  bool advanced() const { return advanced_; }
  FramePort& frame() const { return *frame_; }

  // A whole page (8193 bytes, the last one zero) or nothing when the address lies
  // outside the file or the file cannot be read. Page 0 is refused.
  std::optional<PageBuffer> readPage(PageId id) const;
  std::unique_ptr<CPage_Header> loadPageHeader(PageId id) const;
  // As readPage, but page 0 is accepted.
  std::unique_ptr<CDataPage> loadDataPage(PageId id) const;
  // The row readers' variant: page 0 is refused as well.
  std::unique_ptr<CDataPage> loadRowDataPage(PageId id) const;
  std::unique_ptr<IamPage> loadIamPage(PageId id) const;
  // The 8192 bytes at a position of the primary file, with no check but the file size.
  std::optional<PageBuffer> readRawPage(int64_t position) const;

  // Extents of the file with that id: the primary file's, or a secondary file's from
  // the file map; 0 for an unknown file.
  int64_t extentCountOf(int32_t fileId) const;

  // The source of a database read from copies of its pages; nothing for data files.
  const PageSource* pageSource() const { return source_.get(); }

  // A pass over every page of the database: file after file, each in page order, with
  // the faults passFaults reports (with allLayouts, every page's layout is checked).
  // bytes holds at least the page's header. Stops when visit returns false.
  using PageVisit = std::function<bool(PageId page, const uint8_t* bytes, PageFaults faults)>;
  void visitPages(const PageVisit& visit, bool allLayouts) const;
  // How many pages such a pass visits.
  int64_t pagesToVisit() const;
  // The primary file's id, then the secondary files' ids.
  std::vector<int16_t> fileIds() const;

  std::string databaseName;
  PageMap systemPageMap;
  PageMap dataPageMap;
  PageMap iamPageMap;
  std::map<int32_t, FileRow> secondaryFileMap;
  PrimaryMapping primaryMapping;
  // The pages the mapping passes over the primary and secondary files found failing
  // their own checks (protection, header, place).
  PageVerdicts mappingVerdicts;

 private:
  bool mapPages();
  // Snapshot mode: the maps come from the snapshot file named in the application state.
  bool mapFromSnapshot();
  bool mapFromSource();
  void mapPage(PageId id, const uint8_t* page, int64_t& systemPages);
  void recordPrimaryMapping(bool complete);
  std::optional<PageBuffer> readPageAt(PageId id, size_t bufferSize, bool acceptPageZero) const;
  std::optional<PageBuffer> readFromSource(PageId id, size_t bufferSize) const;
  std::tuple<std::shared_ptr<const ReadOnlyFile>, int64_t, int64_t> filePass(int16_t fileId) const;
  // The secondary file at a path, opened on its first read and kept open; nothing when
  // it cannot be opened.
  std::shared_ptr<const ReadOnlyFile> secondaryFile(const std::string& path) const;

  int64_t fileSize_ = 0;
  int64_t pageCount_ = 0;
  int64_t dataOffset_ = 0;
  int64_t extentCount_ = 0;
  std::optional<ReadOnlyFile> file_;
  std::shared_ptr<const PageSource> source_;
  mutable std::mutex secondaryFilesMutex_;  // pages are read from several threads
  mutable std::map<std::string, std::shared_ptr<const ReadOnlyFile>> secondaryFiles_;
  std::string path_;
  bool opened_ = false;
  std::string mappingError_;  // why a snapshot was refused; the scan error then says so
  bool advanced_ = false;
  FramePort* frame_;
};

}  // namespace orodorev
