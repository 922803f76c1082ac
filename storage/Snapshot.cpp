/*
 * Saves and restores the page maps of a mapping pass as a snapshot file, and checks a snapshot
 * against the database before using it. The file holds a UTF-16 database path, the recovery option
 * flags (with a collation id only when collation is not automatic), the system, data and IAM maps
 * in that order, and an optional tagged trailer of index ids. Reading goes through SnapshotInput's
 * bounded buffer into SnapshotParser, which rejects the first implausible field with a message.
 * Writing buffers through SnapshotOutput into a locked file beside the target, which is renamed
 * over the target only once fully written and synced. Loading then checks the parsed maps against
 * the database's pages before installing them.
 */
#include "storage/Snapshot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Text.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "storage/PageHeader.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev {
namespace {

// Every read and load error begins with this prefix; fail adds the reason and a closing period.
constexpr const char* kNotLoaded = "Snapshot cannot be loaded: ";
constexpr const char* kLoadingText = "Loading snapshot...please wait ......................";
// A byte count of UTF-16 units, so 65534 bytes is 32767 characters.
constexpr uint32_t kMaxPathBytes = 2 * 32767;  // the longest path Windows allows
// The bytes of one page entry and of one key (an int32 object id and a uint32 page count). They
// only serve to reject counts that the rest of the file could not hold.
constexpr int64_t kEntryBytes = 10;
constexpr int64_t kKeyBytes = 8;
// Opens the trailer of index ids; any other bytes after the maps fail the load.
constexpr std::array<uint8_t, 8> kIndexIdTag = {'I', 'N', 'D', 'E', 'X', 'I', 'D', 'S'};
// Pages whose headers are compared with the snapshot when it records index ids.
constexpr int64_t kSampledPages = 64;

// What the mapping pass puts into each map.
struct MapRules {
  const char* name;
  // Object ids a map may hold; the data and IAM maps reject only object 0.
  bool (*ownerAllowed)(int32_t objectId);
  // An exact type for the data and IAM maps; with -1, any value from 0 to 0xFF passes.
  int32_t pageType;  // -1: any page type a header byte can hold
};

bool anyNonZeroOwner(int32_t objectId) { return objectId != 0; }

const MapRules kSystemMap{"system page map", isSystemPageOwner, -1};
const MapRules kDataMap{"data page map", anyNonZeroOwner, kDataPageType};
const MapRules kIamMap{"IAM page map", anyNonZeroOwner, kIamPageType};

// The maps of a snapshot with the rules of each, in file order.
std::array<std::pair<const MapRules*, PageMap*>, 3> mapsInOrder(SnapshotMaps& maps) {
  return {{{&kSystemMap, &maps.systemPages}, {&kDataMap, &maps.dataPages}, {&kIamMap, &maps.iamPages}}};
}

// Reads a file front to back in blocks, never past its end.
class SnapshotInput {
 public:
  explicit SnapshotInput(const ReadOnlyFile& file) : file_(file), buffer_(64 * 1024) {}

  // Counts from the caller's position, so bytes already buffered but not taken still count.
  int64_t remaining() const { return file_.size() - position_; }

  bool take(uint8_t* out, int64_t length) {
    // A request larger than the rest of the file fails before anything is copied. A failed refill
    // can still stop it partway with some bytes consumed.
    if (length < 0 || length > remaining()) return false;
    while (length > 0) {
      if (used_ == filled_ && !refill()) return false;
      int64_t piece = std::min(length, filled_ - used_);
      std::memcpy(out, buffer_.data() + used_, static_cast<size_t>(piece));
      out += piece;
      used_ += piece;
      position_ += piece;
      length -= piece;
    }
    return true;
  }

  template <typename T>
  bool value(T& out) {
    // Handles types of 1, 2, 4 or 8 bytes through the ByteOrder helpers. SnapshotOutput::value
    // writes the least significant byte first.
    uint8_t bytes[8];
    if (!take(bytes, sizeof(T))) return false;
    if constexpr (sizeof(T) == 1) out = static_cast<T>(bytes[0]);
    if constexpr (sizeof(T) == 2) out = static_cast<T>(readU16(bytes));
    if constexpr (sizeof(T) == 4) out = static_cast<T>(readU32(bytes));
    if constexpr (sizeof(T) == 8) out = static_cast<T>(readU64(bytes));
    return true;
  }

 private:
  bool refill() {
    // Never asks for bytes past the file's end. A read error or an empty read leaves filled_ at 0,
    // which ends take.
    int64_t wanted = std::min<int64_t>(static_cast<int64_t>(buffer_.size()), remaining());
    int64_t got = file_.readAt(position_, buffer_.data(), wanted);
    used_ = 0;
    filled_ = std::max<int64_t>(got, 0);
    return filled_ > 0;
  }

  const ReadOnlyFile& file_;
  std::vector<uint8_t> buffer_;
  int64_t position_ = 0;
  int64_t used_ = 0;
  int64_t filled_ = 0;
};

class SnapshotParser {
 public:
  SnapshotParser(SnapshotInput& in, bool keepMaps) : in_(in), keepMaps_(keepMaps) {}

  // The trailer is parsed only when bytes remain after the three maps. Without keepMaps the maps
  // are still validated but not stored. The trailer's length is then checked against the entry
  // count, but its ids are not read.
  bool parse(SnapshotContents& out) {
    if (!readHeader(out.header)) return false;
    for (auto [rules, map] : mapsInOrder(out.maps))
      if (!readMap(*rules, keepMaps_ ? map : nullptr)) return false;
    if (in_.remaining() > 0 && !readIndexIds(out.maps)) return false;
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& reason) {
    error_ = kNotLoaded + reason + ".";
    return false;
  }
  bool endsInside(const std::string& part) { return fail("the file ends inside " + part); }

  bool readFlag(bool& flag, const char* what) {
    uint8_t byte = 0;
    if (!in_.value(byte)) return endsInside("the recovery options");
    // Only 0 and 1 are accepted, so a damaged or foreign file fails early.
    if (byte > 1) return fail(std::string("the ") + what + " flag is " + std::to_string(byte) + ", not 0 or 1");
    flag = byte == 1;
    return true;
  }

  bool readHeader(SnapshotHeader& header) {
    uint32_t pathBytes = 0;
    if (!in_.value(pathBytes)) return endsInside("the database path length");
    // A zero, odd or oversized length cannot be a UTF-16 path, so the file is rejected before that
    // many bytes are allocated.
    if (pathBytes == 0 || pathBytes % 2 != 0 || pathBytes > kMaxPathBytes)
      return fail("a database path of " + std::to_string(pathBytes) + " bytes is not plausible");
    std::vector<uint8_t> units(pathBytes);
    if (!in_.take(units.data(), pathBytes)) return endsInside("the database path");
    header.databasePath = utf16leToUtf8(units.data(), pathBytes / 2);
    bool hasNul = false;
    for (size_t k = 0; k < units.size(); k += 2) hasNul |= units[k] == 0 && units[k + 1] == 0;
    // The units must survive a decode and re-encode unchanged and contain no NUL unit. Text that
    // does not convert both ways is refused.
    if (hasNul || utf8ToUtf16le(header.databasePath) != std::string(units.begin(), units.end()))
      return fail("the database path is not UTF-16 text");

    if (!readFlag(header.advanced, "advanced mode") || !readFlag(header.autoCollation, "automatic collation"))
      return false;
    if (!header.autoCollation) {
      int64_t id = 0;
      if (!in_.value(id)) return endsInside("the recovery options");
      // The id is stored in eight bytes but must fit an int32.
      if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) return fail("the manual collation id " + std::to_string(id) + " is not plausible");
      header.manualCollationId = id;
    }
    return readFlag(header.sql2000, "SQL 2000") && readFlag(header.showDeleted, "show deleted") &&
           readFlag(header.showAdvancedDeleted, "show advanced deleted");
  }

  bool readMap(const MapRules& rules, PageMap* into) {
    const std::string name = std::string("the ") + rules.name;
    uint64_t keyCount = 0;
    if (!in_.value(keyCount)) return endsInside(name);
    // A count must fit 32 bits. Times kKeyBytes, that stays below 2^35 and cannot overflow the
    // size check that follows.
    if (keyCount >> 32 != 0) return fail("an object count of " + std::to_string(keyCount) + " in " + name + " is not plausible");
    if (static_cast<int64_t>(keyCount) * kKeyBytes > in_.remaining())
      return fail("the file ends before the " + std::to_string(keyCount) + " objects of " + name);
    std::optional<int32_t> previousKey;
    for (uint64_t k = 0; k < keyCount; ++k) {
      int32_t objectId = 0;
      uint32_t count = 0;
      if (!in_.value(objectId) || !in_.value(count)) return endsInside(name);
      // Keys must strictly ascend, so a duplicate key fails too.
      if (previousKey && objectId <= *previousKey) return fail("the object ids of " + name + " are not in ascending order");
      if (!rules.ownerAllowed(objectId))
        return fail(name + " holds object " + std::to_string(objectId) + ", which the mapping never puts there");
      if (count == 0) return fail(name + " lists object " + std::to_string(objectId) + " without pages");
      // For example, a key listing 3 pages needs at least 30 bytes left in the file.
      if (static_cast<int64_t>(count) * kEntryBytes > in_.remaining())
        return fail("the file ends before the " + std::to_string(count) + " pages of object " +
                    std::to_string(objectId) + " in " + name);
      previousKey = objectId;
      // Without a map to fill, the entries are read and checked but dropped.
      std::vector<MappedPage>* pages = into ? &(*into)[objectId] : nullptr;
      if (pages) pages->reserve(count);
      if (!readPages(rules, name, objectId, count, pages)) return false;
      // Entries are counted even when not kept; the trailer's count must equal this total.
      totalEntries_ += count;
    }
    return true;
  }

  bool readPages(const MapRules& rules, const std::string& name, int32_t objectId, uint32_t count,
                 std::vector<MappedPage>* pages) {
    // Starts below 0 so page 0 may come first. Each later page number must exceed the one before,
    // which also rejects duplicates.
    int64_t previousPosition = -1;
    for (uint32_t n = 0; n < count; ++n) {
      MappedPage page;
      if (!in_.value(page.fileId) || !in_.value(page.pageNumber) || !in_.value(page.pageType))
        return endsInside(name);
      if (page.pageNumber <= previousPosition)
        return fail("the pages of object " + std::to_string(objectId) + " in " + name + " are not in file order");
      bool typeAllowed = rules.pageType < 0 ? page.pageType >= 0 && page.pageType <= 0xFF : page.pageType == rules.pageType;
      if (!typeAllowed)
        return fail(name + " holds a page of type " + std::to_string(page.pageType));
      previousPosition = page.pageNumber;
      if (pages) pages->push_back(page);
    }
    return true;
  }

  bool readIndexIds(SnapshotMaps& maps) {
    std::array<uint8_t, 8> tag{};
    uint64_t count = 0;
    if (!in_.take(tag.data(), tag.size()) || tag != kIndexIdTag || !in_.value(count))
      return fail("unknown bytes follow the page maps");
    // The count is checked first, then the exact length. For example, 500 entries need exactly
    // 1000 bytes: fewer reports a truncated trailer, more reports unknown bytes.
    if (count != totalEntries_) return fail("the index ids do not match the pages of the maps");
    if (in_.remaining() != static_cast<int64_t>(count) * 2)
      return in_.remaining() < static_cast<int64_t>(count) * 2 ? endsInside("the index ids")
                                                              : fail("unknown bytes follow the index ids");
    // Assigns two-byte ids entry by entry, following the kept maps' iteration order.
    for (auto [rules, map] : mapsInOrder(maps))
      for (auto& [objectId, pages] : *map)
        for (MappedPage& page : pages)
          if (!in_.value(page.indexId)) return endsInside("the index ids");
    maps.hasIndexIds = true;
    return true;
  }

  SnapshotInput& in_;
  bool keepMaps_;
  uint64_t totalEntries_ = 0;
  std::string error_;
};

// Collects bytes and writes them in large pieces; remembers the first failure.
class SnapshotOutput {
 public:
  explicit SnapshotOutput(int fd) : fd_(fd) {}

  template <typename T>
  void value(T v) {
    // Casting to uint64 first keeps the low bytes of a negative signed value correct.
    auto bits = static_cast<uint64_t>(v);
    for (size_t k = 0; k < sizeof(T); ++k) buffer_.push_back(static_cast<char>(bits >> (8 * k)));
    // bytes() appends without this check; its text goes out with the next value that crosses the
    // threshold or with the final flush.
    if (buffer_.size() >= kFlushBytes) flush();
  }
  void bytes(const std::string& text) { buffer_ += text; }

  bool flush() {
    size_t done = 0;
    // Loops over short writes and retries on EINTR. A failed or zero-byte write sets ok_ for good,
    // and later calls write nothing and return false.
    while (ok_ && done < buffer_.size()) {
      ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (written < 0 && errno == EINTR) continue;
      ok_ = written > 0;
      if (ok_) done += static_cast<size_t>(written);
    }
    // Cleared even after a failure, so a failed output does not keep growing.
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr size_t kFlushBytes = 1 << 20;
  int fd_;
  std::string buffer_;
  bool ok_ = true;
};

// The entries of a map that the primary file's mapping gave, key by key.
template <typename Visit>
void forEachPrimaryKey(const PageMap& map, const PageMapSizes& sizes, Visit visit) {
  // Only the first min(size, stored) pages of each key are visited, the part the primary file's
  // mapping gave. Keys the sizes list but the map lacks are skipped, and output follows the sizes'
  // order.
  for (const auto& [objectId, size] : sizes) {
    auto pages = map.find(objectId);
    if (pages == map.end()) continue;
    size_t count = std::min(size, pages->second.size());
    if (count > 0) visit(objectId, pages->second.data(), count);
  }
}

void writeMap(SnapshotOutput& out, const PageMap& map, const PageMapSizes& sizes) {
  uint64_t keys = 0;
  // A first pass counts the keys so their count can precede them without building a list.
  forEachPrimaryKey(map, sizes, [&](int32_t, const MappedPage*, size_t) { ++keys; });
  out.value(keys);
  forEachPrimaryKey(map, sizes, [&](int32_t objectId, const MappedPage* pages, size_t count) {
    out.value(objectId);
    out.value(static_cast<uint32_t>(count));
    for (size_t n = 0; n < count; ++n) {
      out.value(pages[n].fileId);
      out.value(pages[n].pageNumber);
      out.value(pages[n].pageType);
    }
  });
}

void writeIndexIds(SnapshotOutput& out, const DatabaseFile& file) {
  const std::pair<const PageMap*, const PageMapSizes*> maps[] = {
      {&file.systemPageMap, &file.primaryMapping.systemPages},
      {&file.dataPageMap, &file.primaryMapping.dataPages},
      {&file.iamPageMap, &file.primaryMapping.iamPages}};
  // The total goes before the ids, matching the reader's check against its entry count.
  uint64_t total = 0;
  for (auto [map, sizes] : maps)
    forEachPrimaryKey(*map, *sizes, [&](int32_t, const MappedPage*, size_t count) { total += count; });
  out.bytes(std::string(kIndexIdTag.begin(), kIndexIdTag.end()));
  out.value(total);
  for (auto [map, sizes] : maps)
    forEachPrimaryKey(*map, *sizes, [&](int32_t, const MappedPage* pages, size_t count) {
      for (size_t n = 0; n < count; ++n) out.value(pages[n].indexId);
    });
}

bool sameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  // Compares device and inode, so another path to the same file still matches. An empty path never
  // matches.
  return !path.empty() && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path names the database or one of its secondary files.
bool isDatabaseFile(const std::string& path, const DatabaseFile& file) {
  struct stat target {};
  // A target that does not exist yet cannot be a database file.
  if (::stat(path.c_str(), &target) != 0) return false;
  if (sameFile(target, file.path())) return true;
  for (const auto& [fileId, row] : file.secondaryFileMap)
    if (sameFile(target, row.physicalName)) return true;
  return false;
}

// A new file beside the target, held with an exclusive lock; -1 when none can be made.
int createBeside(const std::string& path, std::string& created) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Names carry the process id and attempt number. O_EXCL never reuses an existing name, so
    // after EEXIST the next number is tried, up to 100 times.
    created = path + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // A file that cannot be locked at once is closed and removed before the next attempt.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(created.c_str());
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::optional<PageOwnership> ownershipAt(const DatabaseFile& file, int32_t position) {
  auto page = file.readRawPage(position);
  // An unreadable page yields nothing, which the caller reports as a mismatch.
  if (!page) return std::nullopt;
  return pageOwnership(page->data(), position);
}

// Compares the snapshot's entries with the page headers: every entry when the
// snapshot has no index ids (which are then taken from the headers), else a sample.
bool matchPageHeaders(SnapshotMaps& maps, const DatabaseFile& file, std::string& error) {
  int64_t total = 0;
  for (auto [rules, map] : mapsInOrder(maps))
    for (const auto& [objectId, pages] : *map) total += static_cast<int64_t>(pages.size());
  // Without index ids every entry is read, because each id must come from its page's header.
  int64_t stride = maps.hasIndexIds ? std::max<int64_t>(1, total / kSampledPages) : 1;
  FramePort& frame = file.frame();
  // One step per percent, rounded up: 250 entries give a step of 3.
  int64_t progressStep = std::max<int64_t>(1, (total + 99) / 100);
  if (!maps.hasIndexIds) frame.setProgressRange(0, total);

  int64_t counter = 0;
  for (auto [rules, map] : mapsInOrder(maps)) {
    for (auto& [objectId, pages] : *map) {
      for (MappedPage& page : pages) {
        // Counting before the test checks entries 0, stride, 2·stride and so on.
        if (counter++ % stride != 0) continue;
        auto actual = ownershipAt(file, page.pageNumber);
        // The id is copied before the comparison, so without a trailer only owner, file id and
        // type can differ.
        if (!maps.hasIndexIds && actual) page.indexId = actual->entry.indexId;
        if (!actual || actual->objectId != objectId || actual->entry.fileId != page.fileId ||
            actual->entry.pageType != page.pageType || actual->entry.indexId != page.indexId) {
          error = std::string(kNotLoaded) + "it does not match the database file (page " +
                  std::to_string(page.pageNumber) + " of object " + std::to_string(objectId) + " in the " +
                  rules->name + " now reads " +
                  (actual ? "as object " + std::to_string(actual->objectId) + ", index id " +
                                std::to_string(actual->entry.indexId) + ", type " +
                                std::to_string(actual->entry.pageType)
                          : std::string("as nothing")) +
                  ").";
          return false;
        }
        if (!maps.hasIndexIds && counter % progressStep == 0) frame.setProgressPosition(counter);
      }
    }
  }
  if (!maps.hasIndexIds) frame.setProgressPosition(total);
  return true;
}

bool pagesInsideFile(SnapshotMaps& maps, const DatabaseFile& file, std::string& error) {
  for (auto [rules, map] : mapsInOrder(maps)) {
    for (const auto& [objectId, pages] : *map) {
      // Each key's positions ascend, so its last page is its farthest.
      if (pages.empty() || pages.back().pageNumber < file.pageCount()) continue;
      error = std::string(kNotLoaded) + "page " + std::to_string(pages.back().pageNumber) + " of object " +
              std::to_string(objectId) + " in the " + rules->name + " lies beyond the end of the database file.";
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<SnapshotContents> readSnapshot(const std::string& path, bool keepMaps, std::string& error) {
  auto file = ReadOnlyFile::open(path);
  if (!file) {
    error = std::string(kNotLoaded) + "the file cannot be opened.";
    return std::nullopt;
  }
  SnapshotInput in(*file);
  SnapshotParser parser(in, keepMaps);
  // With keepMaps false, the maps come back empty and only the header is of use.
  SnapshotContents contents;
  if (!parser.parse(contents)) {
    error = parser.error();
    return std::nullopt;
  }
  return contents;
}

bool writeSnapshot(const std::string& path, const SnapshotHeader& header, const DatabaseFile& file,
                   std::string& error) {
  std::string pathUnits = utf8ToUtf16le(header.databasePath);
  // A path that does not survive conversion to UTF-16 and back, or is too long for the reader's
  // limit, would be rejected on loading, so it is refused before writing.
  if (header.databasePath.empty() || utf16leToUtf8(reinterpret_cast<const uint8_t*>(pathUnits.data()),
                                                   pathUnits.size() / 2) != header.databasePath ||
      pathUnits.size() > kMaxPathBytes) {
    error = "The database path cannot be stored as UTF-16 text.";
    return false;
  }
  if (!file.primaryMapping.complete) {
    error = "The mapping of the database file was stopped before its end.";
    return false;
  }
  if (isDatabaseFile(path, file)) {
    error = "The chosen file is a file of the database.";
    return false;
  }
  std::string partial;
  // The partial file is written beside the target, so the rename at the end replaces the target
  // whole.
  int fd = createBeside(path, partial);
  if (fd < 0) {
    error = "The file cannot be created: " + std::string(std::strerror(errno)) + ".";
    return false;
  }

  SnapshotOutput out(fd);
  out.value(static_cast<uint32_t>(pathUnits.size()));
  out.bytes(pathUnits);
  out.value(static_cast<uint8_t>(header.advanced));
  out.value(static_cast<uint8_t>(header.autoCollation));
  // Written only when collation is not automatic, the same condition under which readHeader reads
  // it.
  if (!header.autoCollation) out.value(header.manualCollationId);
  out.value(static_cast<uint8_t>(header.sql2000));
  out.value(static_cast<uint8_t>(header.showDeleted));
  out.value(static_cast<uint8_t>(header.showAdvancedDeleted));
  writeMap(out, file.systemPageMap, file.primaryMapping.systemPages);
  writeMap(out, file.dataPageMap, file.primaryMapping.dataPages);
  writeMap(out, file.iamPageMap, file.primaryMapping.iamPages);
  writeIndexIds(out, file);

  // fsync before the rename, so the name only ever points at complete contents.
  bool written = out.flush() && ::fsync(fd) == 0;
  // Kept before close and unlink can overwrite errno.
  int savedErrno = errno;
  written = ::close(fd) == 0 && written;
  if (written && ::rename(partial.c_str(), path.c_str()) == 0) return true;
  // A rename failure replaces the saved error with its own.
  if (written) savedErrno = errno;
  ::unlink(partial.c_str());
  error = "The file cannot be written: " + std::string(std::strerror(savedErrno)) + ".";
  return false;
}

bool loadSnapshotMaps(const std::string& snapshotPath, DatabaseFile& file, std::string& error) {
  // Cleared first, so a failed load leaves empty maps rather than the previous ones.
  file.systemPageMap.clear();
  file.dataPageMap.clear();
  file.iamPageMap.clear();
  file.frame().setProgressText(kLoadingText);
  auto contents = readSnapshot(snapshotPath, true, error);
  if (!contents) return false;
  SnapshotMaps& maps = contents->maps;
  // The maps are moved into the file only after both checks pass.
  if (!pagesInsideFile(maps, file, error) || !matchPageHeaders(maps, file, error)) return false;
  file.systemPageMap = std::move(maps.systemPages);
  file.dataPageMap = std::move(maps.dataPages);
  file.iamPageMap = std::move(maps.iamPages);
  return true;
}

}  // namespace orodorev
