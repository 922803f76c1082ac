/*
 * Walks the configuration stream as a run of tagged, length-prefixed records and fills one
 * ConfigInfo. Each SCIN record sets the backup-wide fields, each SFIN record appends a
 * BackedUpFile, and other tags are stepped over by their length. Fields come from fixed offsets
 * inside each record, and strings and dates go through the tape-format helpers.
 */
#include "backup/ConfigInfo.h"

#include <cstring>

namespace orodorev::backup {
namespace {

constexpr int64_t kRecordHeaderSize = 8;
constexpr int64_t kLogFileKind = 2;
// A database has at most 32767 files; a longer run is damage.
constexpr int kMostRecords = 32768 + 16;

bool hasTag(ByteView stream, int64_t at, const char* tag) {
  return stream.holds(at, 4) && std::memcmp(stream.data() + at, tag, 4) == 0;
}

// An LSN takes 10 bytes: two u32 values, then a u16. This is why the four LSNs sit 10 bytes apart,
// from offset 32 to 62.
LogSequenceNumber lsnAt(ByteView record, int64_t at) {
  return LogSequenceNumber{record.u32(at), record.u32(at + 4), record.u16(at + 8)};
}

void decodeBackup(ByteView record, ConfigInfo& info) {
  info.build = record.u16(24);
  info.versionMinor = record.u8(26);
  info.versionMajor = record.u8(27);
  info.firstLsn = lsnAt(record, 32);
  info.lastLsn = lsnAt(record, 42);
  info.checkpointLsn = lsnAt(record, 52);
  info.databaseBackupLsn = lsnAt(record, 62);
  // Each date takes 5 bytes, so the three dates sit at 72, 77 and 82.
  info.creationDate = decodeTapeDate(record, 72);
  info.startDate = decodeTapeDate(record, 77);
  info.finishDate = decodeTapeDate(record, 82);
  info.compatibilityLevel = record.u8(91);
  info.databaseVersion = record.u16(94);
  info.databaseName = tapeString(record, 104);
  info.serverName = tapeString(record, 108);
}

BackedUpFile decodeFile(ByteView record) {
  BackedUpFile file;
  file.fileId = static_cast<int32_t>(record.u32(20));
  file.isLog = record.u32(28) == kLogFileKind;
  // The u64 size is read as two u32 halves. The top bit of the high half is dropped, so the result
  // always fits a non-negative int64_t.
  int64_t size = static_cast<int64_t>(record.u32(40)) | (static_cast<int64_t>(record.u32(44) & 0x7FFFFFFF) << 32);
  file.sizeBytes = size;
  file.logicalName = tapeString(record, 48);
  file.physicalName = tapeString(record, 52);
  return file;
}

}  // namespace

std::string LogSequenceNumber::text() const {
  return std::to_string(file) + ":" + std::to_string(block) + ":" + std::to_string(slot);
}

std::optional<ConfigInfo> decodeConfigInfo(ByteView stream) {
  if (!hasTag(stream, 0, "SCIN")) return std::nullopt;
  ConfigInfo info;
  int64_t at = 0;
  // The record cap bounds the walk even when damaged lengths keep pointing forward inside the
  // stream.
  for (int records = 0; records < kMostRecords && stream.holds(at, kRecordHeaderSize); ++records) {
    int64_t length = stream.u32(at + 4);
    // A length below 8 could not even cover its own tag and length, and the walk would not advance
    // past it, so it ends the run. What was decoded up to that point is still returned.
    if (length < kRecordHeaderSize || !stream.holds(at, length)) break;
    ByteView record(stream.data() + at, length);
    // Only the tag is tested here. Unknown tags, such as SFGI, are passed over by their length,
    // and any SCIN record after the first overwrites the backup fields.
    if (hasTag(stream, at, "SCIN"))
      decodeBackup(record, info);
    else if (hasTag(stream, at, "SFIN"))
      info.files.push_back(decodeFile(record));
    at += length;
  }
  return info;
}

}  // namespace orodorev::backup
