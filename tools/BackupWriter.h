#pragma once
// Writes pages as a SQL Server backup, for tests and benchmarks: the tape-format blocks
// and streams as real backups lay them out (TAPE with its media-set stream, SFMB, then
// per set SSET, VOLB, MSCI with the configuration stream, one MSDA per data stream,
// MSTL with a log stream, MSLS, SFMB, ESET, SFMB), uncompressed or as compressed records.
// Pages stream through; nothing holds the backup whole.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/ConfigInfo.h"
#include "backup/TapeFields.h"
#include "tools/BackupSink.h"

namespace orodorev::sample {

struct BackupPage {
  int16_t fileId = 1;
  int32_t pageNumber = 0;
  const uint8_t* bytes = nullptr;
};

// Calls visit for every page of one data stream in (file, page) order. It is called
// twice: once to count the stream's extents, once to write them.
using PageFeed = std::function<void(const std::function<void(const BackupPage&)>& visit)>;

struct BackupMediaOptions {
  int64_t blockSize = 1024;  // 1024 or 4096
  bool compressed = false;
  std::array<uint8_t, 16> mediaSetId{};
};

struct BackupSetOptions {
  int setNumber = 1;
  bool differential = false;
  std::string setName = "Sample-Full Database Backup";
  std::string userName = "SAMPLE\\tester";
  std::string databaseName = "Sample";
  std::string serverName = "SAMPLE\\SQLEXPRESS";
  int versionMajor = 11;
  int versionMinor = 0;
  int build = 3128;
  uint16_t databaseVersion = 706;
  backup::TapeDate created{2024, 1, 2, 3, 4, 5};
  backup::TapeDate started{2024, 5, 6, 7, 8, 9};
  backup::TapeDate finished{2024, 5, 6, 7, 9, 10};
  backup::LogSequenceNumber checkpointLsn{40, 120, 1};
  backup::LogSequenceNumber databaseBackupLsn;  // a differential: its full backup's checkpoint
  std::vector<backup::BackedUpFile> files = {{1, false, "Sample", "C:\\Data\\Sample.mdf", 8 << 20},
                                             {2, true, "Sample_log", "C:\\Data\\Sample_log.ldf", 1 << 20}};
};

class BackupWriter {
 public:
  // Writes the media header (TAPE, SFMB). Throws std::runtime_error on I/O errors.
  BackupWriter(const std::string& path, const BackupMediaOptions& media);
  ~BackupWriter();

  // One backup set whose data streams follow one another: each holds whole extents of
  // its pages, the pages an extent lacks written as filler.
  void writeSet(const BackupSetOptions& set, const std::vector<PageFeed>& dataStreams);
  void close();

 private:
  class Blocks;
  BackupMediaOptions media_;
  BackupSink sink_;
  std::unique_ptr<Blocks> blocks_;
};

// A feed over pages held in memory, each carrying its own address in its header.
PageFeed pagesFeed(const std::vector<std::vector<uint8_t>>& pages);

}  // namespace orodorev::sample
