#pragma once
// A SQL Server backup opened for its pages: the backup sets its files hold, and for the
// set chosen, where the newest copy of every page lies. Files of a striped backup are
// opened together, and so are a differential backup and the full backup it applies
// over. Pages are read by their own header's address; a page the backup does not hold
// is absent, never zeros. Input files are opened read-only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/ConfigInfo.h"
#include "backup/ContainerLayout.h"
#include "backup/DamageNote.h"
#include "backup/LogicalStream.h"
#include "backup/PageRuns.h"
#include "storage/PageId.h"

namespace orodorev::backup {

enum class BackupKind { kFull, kDifferential, kLog, kUnknown };
const char* backupKindText(BackupKind kind);

struct BackupSetInfo {
  int setNumber = 0;
  BackupKind kind = BackupKind::kUnknown;
  std::string name;
  std::string description;
  std::string userName;
  std::string databaseName;
  std::string serverName;
  int versionMajor = 0;
  int versionMinor = 0;
  int build = 0;
  uint16_t databaseVersion = 0;
  std::optional<TapeDate> startDate;
  std::optional<TapeDate> finishDate;
  LogSequenceNumber checkpointLsn;
  LogSequenceNumber databaseBackupLsn;
  std::vector<BackedUpFile> files;
  std::vector<std::string> paths;  // the backup files holding it (several when striped)
  bool complete = false;           // every section's end-of-set block was read
  int baseSet = -1;                // for a differential: the full set given with it
};

struct DatabaseFileInfo {
  int16_t fileId = 0;
  std::string logicalName;
  std::string physicalName;
  int64_t sizePages = 0;
  int64_t pagesHeld = 0;
};

// A log stream of the chosen set, kept for a reader of the log.
struct LogStreamRef {
  int source = 0;
  int64_t offset = 0;
  int64_t length = 0;
};

class BackupReader {
 public:
  // Nothing, with the reason in error, when a file cannot be opened or none holds a
  // backup set. Chooses the last full set (else the last set).
  static std::unique_ptr<BackupReader> open(const std::vector<std::string>& paths, std::string* error = nullptr);

  BackupReader(const BackupReader&) = delete;
  BackupReader& operator=(const BackupReader&) = delete;

  const std::vector<BackupSetInfo>& sets() const { return sets_; }
  int selected() const { return selected_; }
  // Chooses a set and finds its pages (with its base first, for a differential).
  bool select(int index);

  std::vector<DatabaseFileInfo> databaseFiles() const;
  bool holds(PageId id) const { return runs_.find(id).has_value(); }
  // Where the copy of a page that readPage returns lies: the backup file (its index in
  // the paths opened) and the offset in that file's tape-format stream.
  std::optional<PageLocation> locate(PageId id) const { return runs_.find(id); }
  // Copies the page to out (kPageSize bytes); false when the backup does not hold it or
  // its bytes cannot be read. Safe from several threads at once.
  bool readPage(PageId id, uint8_t* out) const;
  int64_t pageCount(int16_t fileId) const { return runs_.count(fileId); }
  // One past the highest page number held of a file; 0 when none is held.
  int64_t heldPageEnd(int16_t fileId) const;
  // Every page held, in (file, page) order; stops when visit returns false. Reads in
  // large blocks, and decodes a compressed backup's chunks on two threads.
  void forEachPage(const std::function<bool(PageId id, const uint8_t* page)>& visit) const;

  // What could not be read: of the files, and of the chosen set's data streams.
  std::vector<DamageNote> damage() const;
  // Slots of the chosen set's data streams whose bytes were no page (padding, unused
  // pages of an extent).
  int64_t fillerSlots() const { return fillerSlots_; }
  int64_t blockSize(size_t source) const { return layouts_.at(source).blockSize; }
  bool compressed(size_t source) const { return streams_.at(source)->compressed(); }
  const std::vector<LogStreamRef>& logStreams() const { return logStreams_; }
  bool readLog(const LogStreamRef& log, int64_t offset, int64_t length, uint8_t* out) const;

 private:
  // The share of a set one backup file holds: all of it, or one stripe.
  struct SetSection {
    int source = 0;
    size_t place = 0;  // in layouts_[source].sets
  };

  BackupReader() = default;
  void gatherSets();
  void findBaseSets();
  void indexSet(int index);
  void indexStream(int source, const DataStreamPlace& place, const BackupSetInfo& set);
  void indexCompressedStream(int source, const DataStreamPlace& place, const BackupSetInfo& set);
  bool takeSlot(int source, int64_t slot, const DataStreamPlace& place, const uint8_t* header, const BackupSetInfo& set);

  std::vector<std::unique_ptr<LogicalStream>> streams_;
  std::vector<ContainerLayout> layouts_;
  std::vector<DamageNote> containerNotes_;
  std::vector<BackupSetInfo> sets_;
  std::vector<std::vector<SetSection>> setSections_;

  int selected_ = -1;
  PageRuns runs_;
  std::vector<DamageNote> setNotes_;
  std::vector<LogStreamRef> logStreams_;
  int64_t fillerSlots_ = 0;
};

}  // namespace orodorev::backup
