/*
 * Opens a database either from files on disk or through a PageSource, maps every page's owner once
 * at construction, then serves page reads. The constructors set the page count and, on disk, the
 * byte offset of page 0, then call mapPages. mapPages fills systemPageMap, dataPageMap, iamPageMap
 * and the per-page verdicts, and whether any system page was found decides whether the file counts
 * as opened. Reads go to the source when there is one, else to the primary file or to a secondary
 * file opened on demand and kept in a bounded cache. visitPages and pagesToVisit cover the same
 * set of pages.
 */
#include "storage/DatabaseFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/ApplicationState.h"
#include "storage/AllocationMap.h"
#include "storage/ByteOrder.h"
#include "storage/FileCheck.h"
#include "storage/FileSet.h"
#include "storage/SequentialHeaderReader.h"
#include "storage/Snapshot.h"

namespace orodorev {
namespace {

constexpr int kObjectIdOffset = 24;
constexpr int kPageTypeOffset = 1;
constexpr int kThisFileIdOffset = 36;
constexpr int kIndexIdOffset = 6;
constexpr uint32_t kLastSystemObjectId = 100;
constexpr int32_t kExtraSystemObjectId = 2187;
constexpr size_t kReadPageBufferSize = kPageSize + 1;
constexpr int16_t kPrimaryFileId = 1;

}  // namespace

// The unsigned cast keeps negative object ids out: only 0 up to kLastSystemObjectId, and
// kExtraSystemObjectId, count.
bool isSystemPageOwner(int32_t objectId) {
  return static_cast<uint32_t>(objectId) <= kLastSystemObjectId ||
         objectId == kExtraSystemObjectId;
}

DatabaseFile::DatabaseFile(std::string path, bool advanced, FramePort* frame)
    : path_(std::move(path)), advanced_(advanced), frame_(frame ? frame : &nullFrame()) {
  file_ = ReadOnlyFile::open(path_);
  if (!file_) {
    frame_->reportScanError(kFileCannotBeOpen);
  } else if (file_->size() < kPageSize) {
    frame_->reportScanError(kFileNotValid);
  } else {
    fileSize_ = file_->size();
    // Bytes that don't make a whole page are first taken as leading bytes before page 0, so 10
    // pages plus 100 bytes give dataOffset_ 100 and pageCount_ 10. checkFileCorruption may then
    // move the offset. extentCount_ drops a partial extent.
    dataOffset_ = fileSize_ % kPageSize;
    pageCount_ = (fileSize_ - dataOffset_) / kPageSize;
    extentCount_ = pageCount_ / 8;
    dataOffset_ = checkFileCorruption(*file_, pageCount_, dataOffset_, *frame_);
    opened_ = mapPages();
    if (!opened_) frame_->reportScanError(mappingError_.empty() ? kFileNotValid : mappingError_);
  }
  // Cleared after mapping, so a stop asked for during it doesn't end the next piece of work.
  appState().stopRequest = false;
}

DatabaseFile::DatabaseFile(std::shared_ptr<const PageSource> source, std::string path, bool advanced,
                           FramePort* frame)
    : source_(std::move(source)), path_(std::move(path)), advanced_(advanced), frame_(frame ? frame : &nullFrame()) {
  std::vector<PageSource::File> files = source_->files();
  // The source must list the primary file first. Among the rest, ids of 1 or lower are skipped,
  // and no data offset is kept, because reads through a source use none.
  if (files.empty() || files.front().fileId != kPrimaryFileId) {
    frame_->reportScanError(kFileNotValid);
  } else {
    pageCount_ = files.front().pageCount;
    fileSize_ = pageCount_ * kPageSize;
    extentCount_ = pageCount_ / 8;
    for (const PageSource::File& held : files) {
      if (held.fileId <= kPrimaryFileId) continue;
      FileRow row;
      row.fileId = held.fileId;
      row.logicalName = held.logicalName;
      row.physicalName = held.physicalName;
      row.storedPhysicalName = held.physicalName;
      row.pageCount = held.pageCount;
      row.fileSize = held.pageCount * kPageSize;
      secondaryFileMap[row.fileId] = row;
    }
    opened_ = mapPages();
    if (!opened_) frame_->reportScanError(mappingError_.empty() ? kFileNotValid : mappingError_);
  }
  appState().stopRequest = false;
}

PageOwnership pageOwnership(const uint8_t* page, int32_t position) {
  // The position is where the page was found, not the number its header states. The file id,
  // though, is the one the header states.
  return {readI32(page + kObjectIdOffset),
          MappedPage{readI16(page + kThisFileIdOffset), readI16(page + kIndexIdOffset), position,
                     page[kPageTypeOffset]}};
}

// Reads every whole page once, in file order. A stop keeps what was mapped so far.
bool DatabaseFile::mapPages() {
  // The maps are cleared first so that mapping again doesn't add every page twice. Progress moves
  // about once per hundredth: 250 pages give a step of 3.
  systemPageMap.clear();
  dataPageMap.clear();
  iamPageMap.clear();
  mappingVerdicts.clear();
  if (appState().snapshotMode) return mapFromSnapshot();
  if (source_) return mapFromSource();
  frame_->setProgressRange(0, pageCount_);
  frame_->setProgressPosition(0);
  frame_->setProgressText("Mapping Database Objects...........");
  int64_t step = (pageCount_ + 99) / 100;

  int64_t systemPages = 0;
  int64_t mapped = 0;
  SequentialHeaderReader reader(*file_, dataOffset_, kMappingBlockPages, true, kPrimaryFileId);
  mappingVerdicts.setVerified();
  for (; mapped < pageCount_; ++mapped) {
    if (stopRequested()) break;
    PageId id{kPrimaryFileId, static_cast<int32_t>(mapped)};
    const uint8_t* header = reader.nextHeader();
    mappingVerdicts.record(id, reader.lastFaults());
    mapPage(id, header, systemPages);
    if ((mapped + 1) % step == 0) frame_->setProgressPosition(mapped + 1);
  }

  frame_->setProgressPosition(pageCount_);
  frame_->setProgressText("Mapping of Database Objects has been done ......................");
  // The mapping is complete only if no stop cut the loop short. The file still opens after a stop
  // if at least one system page was mapped.
  recordPrimaryMapping(mapped == pageCount_);
  return systemPages > 0;
}

// A page the source does not hold reads as absent; the verdicts count it among the
// pages of zeros, which is what a file restored from the source holds there.
bool DatabaseFile::mapFromSource() {
  std::vector<PageSource::File> files = source_->files();
  int64_t total = 0;
  for (const PageSource::File& held : files) total += held.pagesHeld;
  frame_->setProgressRange(0, total);
  frame_->setProgressPosition(0);
  frame_->setProgressText("Mapping Database Objects...........");
  // total counts only the pages the source holds. The step is at least 1, so an empty source can't
  // make the modulo divide by zero.
  int64_t step = std::max<int64_t>(1, (total + 99) / 100);

  std::map<int16_t, int64_t> fileEnds;
  for (const PageSource::File& held : files) fileEnds[held.fileId] = held.pageCount;
  PageId next{kPrimaryFileId, 0};
  // Records as zero runs the pages between the previous held page and this one, crossing into
  // later files. With file ends {1: 10, 3: 5}, next at {1,8} and a page {3,2}: pages 8 and 9 of
  // file 1 are recorded, next moves to {3,0}, pages 0 and 1 of file 3 are recorded, and next
  // becomes {3,3}. A page of a file the list lacks jumps straight to that file.
  auto recordAbsentUpTo = [&](PageId page) {
    while (next.fileId < page.fileId || (next.fileId == page.fileId && next.pageNumber < page.pageNumber)) {
      auto end = fileEnds.find(next.fileId);
      int64_t last = end == fileEnds.end() ? 0 : end->second;
      if (next.fileId == page.fileId) last = std::min<int64_t>(last, page.pageNumber);
      if (last > next.pageNumber)
        mappingVerdicts.recordZeroRun(next, static_cast<int32_t>(last - next.pageNumber));
      if (next.fileId == page.fileId) break;
      auto following = fileEnds.upper_bound(next.fileId);
      if (following == fileEnds.end() || following->first > page.fileId) {
        next = {page.fileId, 0};
        continue;
      }
      next = {following->first, 0};
    }
    next = {page.fileId, page.pageNumber + 1};
  };

  int64_t systemPages = 0;
  int64_t mapped = 0;
  bool primaryRecorded = false;
  bool stopped = false;
  mappingVerdicts.setVerified();
  std::vector<uint8_t> copy(kPageSize);
  source_->forEachPage([&](PageId id, const uint8_t* bytes) {
    if (stopRequested()) {
      stopped = true;
      return false;
    }
    // The primary mapping is taken when the first page of another file arrives, so it holds only
    // the primary file's pages, as it does on disk.
    if (id.fileId != kPrimaryFileId && !primaryRecorded) {
      recordPrimaryMapping(true);
      primaryRecorded = true;
    }
    recordAbsentUpTo(id);
    mappingVerdicts.record(id, passFaults(bytes, id, false, copy.data()));
    mapPage(id, bytes, systemPages);
    if (++mapped % step == 0) frame_->setProgressPosition(mapped);
    return true;
  });
  // After a stop, the unvisited pages aren't known to be absent, so file tails are recorded only
  // after a full pass. A file id past the last one flushes every file's end.
  if (!stopped) {
    auto last = fileEnds.empty() ? int16_t{kPrimaryFileId} : fileEnds.rbegin()->first;
    recordAbsentUpTo({static_cast<int16_t>(last + 1), 0});
  }
  if (!primaryRecorded) recordPrimaryMapping(!stopped);
  frame_->setProgressPosition(total);
  frame_->setProgressText("Mapping of Database Objects has been done ......................");
  return systemPages > 0;
}

// The primary file's pages are mapped as a pass over the primary file maps them, the
// others as the secondary files' passes do.
void DatabaseFile::mapPage(PageId id, const uint8_t* page, int64_t& systemPages) {
  // On the primary file, only system pages count toward success, and data and IAM pages with a
  // nonzero owner are mapped. Secondary files take their id from the caller rather than the
  // header, need a positive owner for data pages, and map no IAM pages.
  if (id.fileId == kPrimaryFileId) {
    auto [objectId, entry] = pageOwnership(page, id.pageNumber);
    if (isSystemPageOwner(objectId)) {
      systemPageMap[objectId].push_back(entry);
      ++systemPages;
    }
    if (objectId != 0 && entry.pageType == kDataPageType) {
      dataPageMap[objectId].push_back(entry);
    } else if (objectId != 0 && entry.pageType == kIamPageType) {
      iamPageMap[objectId].push_back(entry);
    }
    return;
  }
  if (id.fileId < kPrimaryFileId) return;
  int32_t objectId = readI32(page + kObjectIdOffset);
  MappedPage entry{id.fileId, readI16(page + kIndexIdOffset), id.pageNumber, page[kPageTypeOffset]};
  if (isSecondarySystemObject(objectId)) systemPageMap[objectId].push_back(entry);
  if (objectId > 0 && entry.pageType == kDataPageType) dataPageMap[objectId].push_back(entry);
}

bool DatabaseFile::mapFromSnapshot() {
  if (!loadSnapshotMaps(appState().snapshotPath, *this, mappingError_)) return false;
  // A snapshot with no system pages is unusable. The other maps are cleared with it so that no
  // partial mapping is left.
  if (systemPageMap.empty()) {
    dataPageMap.clear();
    iamPageMap.clear();
    return false;
  }
  frame_->setProgressText("Load snapshot finished..processing tables ......................");
  recordPrimaryMapping(true);
  return true;
}

void DatabaseFile::recordPrimaryMapping(bool complete) {
  primaryMapping = {sizesOf(systemPageMap), sizesOf(dataPageMap), sizesOf(iamPageMap), complete};
}

std::optional<PageBuffer> DatabaseFile::readPageAt(PageId id, size_t bufferSize,
                                                   bool acceptPageZero) const {
  // Page 0 is refused unless acceptPageZero is set: loadDataPage accepts it, while readPage and
  // loadPageHeader don't.
  if (id.pageNumber < 0 || (id.pageNumber == 0 && !acceptPageZero)) return std::nullopt;

  auto readFrom = [&](const ReadOnlyFile& file, int64_t pages, int64_t offset,
                      int64_t size) -> std::optional<PageBuffer> {
    int64_t position = offset + static_cast<int64_t>(id.pageNumber) * kPageSize;
    if (id.pageNumber > pages || position >= size) return std::nullopt;
    // The buffer is zero-filled at the asked size, and at most one page is read into it.
    // readPage's buffer, one byte longer than a page, keeps a trailing zero; a short read leaves a
    // zero tail; a header read stops at the header.
    PageBuffer buffer(bufferSize, 0);
    auto length = static_cast<int64_t>(std::min<size_t>(bufferSize, kPageSize));
    if (file.readAt(position, buffer.data(), length) <= 0) return std::nullopt;
    return buffer;
  };

  if (source_) return readFromSource(id, bufferSize);
  if (id.fileId == 1) {
    if (!file_) return std::nullopt;
    return readFrom(*file_, pageCount_, dataOffset_, fileSize_);
  }
  if (id.fileId < 1) return std::nullopt;
  auto row = secondaryFileMap.find(id.fileId);
  if (row == secondaryFileMap.end() || row->second.physicalName.empty()) return std::nullopt;
  auto secondary = secondaryFile(row->second.physicalName);
  if (!secondary) return std::nullopt;
  return readFrom(*secondary, row->second.pageCount, row->second.dataOffset,
                  row->second.fileSize);
}

// Opening a file costs several system calls, more than reading a page; a table on a
// secondary file reads it page by page. A file that cannot be opened is tried again on
// the next read, and a file list of hostile length keeps no more than a bounded number
// of files open: the rest are opened for each read, as a missing one is retried.
std::shared_ptr<const ReadOnlyFile> DatabaseFile::secondaryFile(const std::string& path) const {
  constexpr size_t kSecondaryFilesKeptOpen = 64;
  {
    std::lock_guard lock(secondaryFilesMutex_);
    auto kept = secondaryFiles_.find(path);
    if (kept != secondaryFiles_.end()) return kept->second;
  }
  // The lock is dropped while the file opens, so a slow open doesn't hold up other readers. Two
  // threads may then open the same path: the one cached first stays, and the other file serves
  // only its own caller.
  auto opened = ReadOnlyFile::open(path);
  if (!opened) return nullptr;
  auto file = std::make_shared<const ReadOnlyFile>(std::move(*opened));
  std::lock_guard lock(secondaryFilesMutex_);
  if (secondaryFiles_.size() < kSecondaryFilesKeptOpen) secondaryFiles_.emplace(path, file);
  return file;
}

std::optional<PageBuffer> DatabaseFile::readPage(PageId id) const {
  return readPageAt(id, kReadPageBufferSize, false);
}

// Reads the header alone: walks over a table's pages check each one's header and need
// not copy the rest.
std::unique_ptr<CPage_Header> DatabaseFile::loadPageHeader(PageId id) const {
  auto buffer = readPageAt(id, kPageHeaderSize, false);
  if (!buffer) return nullptr;
  return std::make_unique<CPage_Header>(CPage_Header::fromHeaderBytes(buffer->data()));
}

std::unique_ptr<CDataPage> DatabaseFile::loadDataPage(PageId id) const {
  auto buffer = readPageAt(id, kPageSize, true);
  if (!buffer) return nullptr;
  auto page = std::make_unique<CDataPage>(std::move(*buffer), this);
  // Faults placeFaults finds for the id the page was read as travel with the page.
  page->addFaults(placeFaults(page->data(), id));
  return page;
}

std::unique_ptr<CDataPage> DatabaseFile::loadRowDataPage(PageId id) const {
  // A page id of page 0 gives nothing here, though loadDataPage itself would read it.
  if (id.pageNumber == 0) return nullptr;
  return loadDataPage(id);
}

std::unique_ptr<IamPage> DatabaseFile::loadIamPage(PageId id) const {
  // Read through readPage, so page 0 is refused and the buffer carries the extra zero byte.
  auto buffer = readPage(id);
  if (!buffer) return nullptr;
  auto page = std::make_unique<IamPage>(std::move(*buffer), this);
  page->addFaults(placeFaults(page->data(), id));
  return page;
}

std::optional<PageBuffer> DatabaseFile::readFromSource(PageId id, size_t bufferSize) const {
  if (id.fileId < 1) return std::nullopt;
  // The source writes a whole page, so the buffer holds at least a page before it is resized to
  // bufferSize.
  PageBuffer buffer(std::max<size_t>(bufferSize, kPageSize), 0);
  if (!source_->readPage(id, buffer.data())) return std::nullopt;
  buffer.resize(bufferSize);
  return buffer;
}

std::optional<PageBuffer> DatabaseFile::readRawPage(int64_t position) const {
  // Positions count whole pages from page 0 as the file holds them, not page ids, so position 0
  // can be read. With a source, a position is the primary file's page number.
  if (source_) {
    if (position < 0 || position > INT32_MAX) return std::nullopt;
    return readFromSource({kPrimaryFileId, static_cast<int32_t>(position)}, kPageSize);
  }
  int64_t offset = dataOffset_ + position * kPageSize;
  if (!file_ || position < 0 || offset >= fileSize_) return std::nullopt;
  PageBuffer buffer(kPageSize, 0);
  if (file_->readAt(offset, buffer.data(), kPageSize) <= 0) return std::nullopt;
  return buffer;
}

void DatabaseFile::visitPages(const PageVisit& visit, bool allLayouts) const {
  // A source visits only the pages it holds, in its own order. On disk, each file is read page by
  // page in fileIds order, and a file that can't be opened is skipped. A false from visit ends the
  // whole walk.
  if (source_) {
    std::vector<uint8_t> copy(kPageSize);
    source_->forEachPage([&](PageId id, const uint8_t* bytes) {
      PageFaults faults = passFaults(bytes, id, allLayouts, copy.data());
      return visit(id, bytes, faults);
    });
    return;
  }
  for (int16_t fileId : fileIds()) {
    auto [file, dataOffset, pages] = filePass(fileId);
    if (!file) continue;
    SequentialHeaderReader reader(*file, dataOffset, kMappingBlockPages, true, fileId, allLayouts);
    for (int64_t n = 0; n < pages; ++n) {
      const uint8_t* header = reader.nextHeader();  // before lastFaults: they are this page's
      if (!visit({fileId, static_cast<int32_t>(n)}, header, reader.lastFaults())) return;
    }
  }
}

int64_t DatabaseFile::pagesToVisit() const {
  int64_t total = 0;
  if (source_) {
    for (const PageSource::File& held : source_->files()) total += held.pagesHeld;
    return total;
  }
  // Counts the same pages visitPages walks.
  for (int16_t fileId : fileIds()) total += std::get<2>(filePass(fileId));
  return total;
}

// The opened file of a file id, where its page 0 starts and how many pages it has.
std::tuple<std::shared_ptr<const ReadOnlyFile>, int64_t, int64_t> DatabaseFile::filePass(int16_t fileId) const {
  if (fileId == kPrimaryFileId) {
    if (!file_) return {};
    // The primary file lives as long as this object: the pointer does not own it.
    return {std::shared_ptr<const ReadOnlyFile>(std::shared_ptr<void>(), &*file_), dataOffset_, pageCount_};
  }
  auto row = secondaryFileMap.find(fileId);
  // An unknown file, one without a physical name, or one that won't open gives a null file with
  // offset 0 and 0 pages.
  if (row == secondaryFileMap.end() || row->second.physicalName.empty()) return {};
  auto secondary = secondaryFile(row->second.physicalName);
  if (!secondary) return {};
  return {secondary, row->second.dataOffset, row->second.pageCount};
}

std::vector<int16_t> DatabaseFile::fileIds() const {
  // The primary file comes first, then the secondary files in ascending id order, skipping ids
  // that don't fit an int16_t.
  std::vector<int16_t> ids{kPrimaryFileId};
  for (const auto& [fileId, row] : secondaryFileMap)
    if (fileId > kPrimaryFileId && fileId <= INT16_MAX) ids.push_back(static_cast<int16_t>(fileId));
  return ids;
}

int64_t DatabaseFile::extentCountOf(int32_t fileId) const {
  if (fileId == 1) return extentCount_;
  auto row = secondaryFileMap.find(fileId);
  // Partial extents are dropped, and an unknown file has none.
  return row == secondaryFileMap.end() ? 0 : row->second.pageCount / kPagesPerExtent;
}

}  // namespace orodorev
