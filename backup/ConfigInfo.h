#pragma once
// The configuration stream (MQCI) of an MSCI block, and its later copy in the MSLS block
// at the end of a set: a run of records, each a four-letter tag and a u32 length that
// counts the tag and itself. SCIN describes the backup, SFGI a filegroup, SFIN a file.
//
// SCIN: 24 build u16, 26 minor version u8, 27 major version u8
//       32 first LSN, 42 last LSN, 52 checkpoint LSN, 62 database backup LSN
//          (u32, u32, u16 each)
//       72 database creation date, 77 backup start date, 82 backup finish date (5 bytes
//          each; the finish date only in the copy at the end of the set)
//       91 compatibility level u8
//       94 database version u16 (the boot page's)
//       104 database name, 108 server name: strings, offsets from the record's start
// SFIN: 8 flags u32   20 file id u32   28 kind u32 (2: a log file)
//       40 size in bytes u64   48 logical name, 52 physical name: strings

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/TapeFields.h"
#include "storage/ByteView.h"

namespace orodorev::backup {

struct LogSequenceNumber {
  uint32_t file = 0;
  uint32_t block = 0;
  uint16_t slot = 0;

  auto operator<=>(const LogSequenceNumber&) const = default;
  bool isZero() const { return file == 0 && block == 0 && slot == 0; }
  std::string text() const;
};

struct BackedUpFile {
  int32_t fileId = 0;
  bool isLog = false;
  std::string logicalName;
  std::string physicalName;
  int64_t sizeBytes = 0;
};

struct ConfigInfo {
  int versionMajor = 0;
  int versionMinor = 0;
  int build = 0;
  uint16_t databaseVersion = 0;
  int compatibilityLevel = 0;
  std::string databaseName;
  std::string serverName;
  std::optional<TapeDate> creationDate;
  std::optional<TapeDate> startDate;
  std::optional<TapeDate> finishDate;
  LogSequenceNumber firstLsn;
  LogSequenceNumber lastLsn;
  LogSequenceNumber checkpointLsn;
  LogSequenceNumber databaseBackupLsn;
  std::vector<BackedUpFile> files;
};

// Nothing when the stream does not begin with a SCIN record. Records past a length
// that leaves the stream, or shorter than their own header, end the run.
std::optional<ConfigInfo> decodeConfigInfo(ByteView stream);

}  // namespace orodorev::backup
