#pragma once
// The snapshot file: the page-to-object maps of a scan's mapping pass, saved with the
// database path and the recovery options of that scan, so that a later scan of the
// same file can skip the mapping pass. Little-endian, no padding:
//
//   u32 L                       bytes of the database path
//   L bytes                     database path, UTF-16LE, no terminator
//   u8  advanced                advanced mode flag of the saved scan
//   u8  autoCollation           1: the collation comes from the boot page
//   i64 manualCollationId       present only when autoCollation is 0
//   u8  sql2000                 SQL 2000 catalog mode after the saved scan
//   u8  showDeleted
//   u8  showAdvancedDeleted
//   map block x 3               system, data and IAM page map
//   index id block              optional, see below
//
// Map block: u64 key count K (high half 0), then K keys in ascending order, each an
// i32 object id, a u32 entry count N and N entries of 10 bytes: i16 file id, i32 page
// number (position in the primary file), i32 page type.
//
// Index id block: the 8 bytes "INDEXIDS", a u64 count equal to the entries of the
// three maps, then that many i16 index ids from the page headers, in map order. The
// readers of the system and data pages need them to tell apart units that share an
// object id; a reader that knows only the maps stops before the block. A snapshot
// without it is completed from the page headers when it is loaded.
//
// A snapshot holds the primary file's mapping only: the secondary files are mapped
// again by every scan, snapshot or not.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/MappedPage.h"

namespace orodorev {

class DatabaseFile;

// The extension a chosen name without one receives, and the files the dialogs offer:
// as label|pattern pairs, and as a name filter of the form "Label (*.ext)".
inline constexpr const char* kSnapshotExtension = "MDFTVL";
inline constexpr const char* kSnapshotFilter = ".TvlMDF Files (*.MDFTVL)|*MDFTVL||";
inline constexpr const char* kSnapshotNameFilter = ".TvlMDF Files (*.MDFTVL)";

struct SnapshotHeader {
  std::string databasePath;
  bool advanced = false;
  bool autoCollation = true;
  int64_t manualCollationId = 0;
  bool sql2000 = false;
  bool showDeleted = false;
  bool showAdvancedDeleted = false;

  bool operator==(const SnapshotHeader&) const = default;
};

struct SnapshotMaps {
  PageMap systemPages;
  PageMap dataPages;
  PageMap iamPages;
  bool hasIndexIds = false;  // false: every index id is 0 until the headers are read
};

struct SnapshotContents {
  SnapshotHeader header;
  SnapshotMaps maps;  // empty unless asked for
};

// Reads and checks a whole snapshot: lengths and counts within the file, keys
// ascending, each key's pages in file order, page types and keys as the mapping pass
// gives them, nothing after the last block. The file is only read. Nothing, with a
// message for the user in error, when it is refused.
std::optional<SnapshotContents> readSnapshot(const std::string& path, bool keepMaps,
                                             std::string& error);

// Writes the header and the primary file's part of the maps with their index ids.
// Refused, with the reason as a sentence in error, when the mapping did not reach the end of the
// file, when the path names the database or one of its files, or when the file cannot
// be written; a file already at the path then stays as it was.
bool writeSnapshot(const std::string& path, const SnapshotHeader& header,
                   const DatabaseFile& file, std::string& error);

// The mapping pass of snapshot mode: fills the file's three maps from the snapshot,
// once its pages are known to lie inside the file and a sample of them (all of them
// when the snapshot has no index ids) still carries the owners it records. False,
// with a message for the user in error and the maps empty, otherwise.
bool loadSnapshotMaps(const std::string& snapshotPath, DatabaseFile& file, std::string& error);

}  // namespace orodorev
