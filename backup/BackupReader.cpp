/*
 * Opens each backup file as a logical stream, walks its container layout, and merges the sections
 * of one set found in several files into a single set record. sets_ and setSections_ are parallel:
 * entry k of each describes the same set. open gathers the sets, links each differential to its
 * full base, and then selects one. select rebuilds the page index runs_ from that set's data
 * streams, taking the base set first. readPage, forEachPage, databaseFiles and heldPageEnd all
 * answer from that index. Notes from opening and walking files are kept apart from notes from
 * indexing, so that selecting again clears only the latter.
 */
#include "backup/BackupReader.h"

#include <algorithm>
#include <cctype>

#include "backup/ChunkPipeline.h"
#include "storage/PageVerification.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"

namespace orodorev::backup {
namespace {

// Byte 0 of a page header must equal this for a slot to count as a page; any other value makes the
// slot filler.
constexpr uint8_t kPageHeaderVersion = 1;
// takeSlot requires a page number and its slot index to agree modulo this. For example, page 19 is
// accepted only in slot 3, 11, 19 and so on.
constexpr int32_t kPagesPerExtent = 8;
// Headers fetched per readPageHeaders call, which bounds indexStream's buffer to this many
// headers.
constexpr int64_t kHeaderBatch = 1024;
constexpr int64_t kWalkBlockPages = 128;  // 1 MiB
// The most pieces handed to one decodeInOrder call while walking a compressed stream; the batch is
// flushed before one more would be added.
constexpr size_t kWalkBatchPieces = 512;

std::string lowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

BackupKind kindOf(const SetPlace& place) {
  // A set holding only log streams counts as a log backup even when its descriptor could not be
  // read.
  if (place.dataStreams.empty() && !place.logStreams.empty()) return BackupKind::kLog;
  if (!place.descriptorRead) return BackupKind::kUnknown;
  uint32_t attributes = place.descriptor.attributes;
  // The bits are tested in this order, so a set carrying several of them takes the first that
  // matches.
  if (attributes & kDifferentialSetAttribute) return BackupKind::kDifferential;
  if (attributes & kIncrementalSetAttribute) return BackupKind::kLog;
  if (attributes & kFullSetAttribute) return BackupKind::kFull;
  return BackupKind::kUnknown;
}

BackupSetInfo describe(const SetPlace& place, const std::string& path) {
  BackupSetInfo info;
  info.setNumber = place.descriptor.setNumber;
  info.kind = kindOf(place);
  info.name = place.descriptor.name;
  info.description = place.descriptor.description;
  info.userName = place.descriptor.userName;
  info.startDate = place.descriptor.startDate;
  info.complete = place.ended;
  info.paths.push_back(path);
  // Config values override the descriptor's, but the config's start date is used only when it
  // holds one.
  if (place.config) {
    const ConfigInfo& config = *place.config;
    info.databaseName = config.databaseName;
    info.serverName = config.serverName;
    info.versionMajor = config.versionMajor;
    info.versionMinor = config.versionMinor;
    info.build = config.build;
    info.databaseVersion = config.databaseVersion;
    if (config.startDate) info.startDate = config.startDate;
    info.finishDate = config.finishDate;
    info.checkpointLsn = config.checkpointLsn;
    info.databaseBackupLsn = config.databaseBackupLsn;
    info.files = config.files;
  }
  return info;
}

// The sections of one set striped over several files agree on all of these.
bool sameSet(const BackupSetInfo& a, const ContainerLayout& layoutA, const BackupSetInfo& b,
             const ContainerLayout& layoutB) {
  return layoutA.mediaSetId == layoutB.mediaSetId && a.setNumber == b.setNumber && a.databaseName == b.databaseName &&
         a.startDate == b.startDate && a.kind == b.kind;
}

// Whether a page's own address can be a page of the set: a data file the set names,
// within the file's size.
bool belongsToSet(PageId id, const BackupSetInfo& set) {
  // File ids below 1 and negative page numbers are never pages of any set.
  if (id.fileId < 1 || id.pageNumber < 0) return false;
  // With no file list there is no bound to check, so any such address is accepted.
  if (set.files.empty()) return true;
  for (const BackedUpFile& file : set.files)
    if (!file.isLog && file.fileId == id.fileId) return file.sizeBytes <= 0 || id.pageNumber < file.sizeBytes / kPageSize;
  // An address naming a file the set does not list is rejected.
  return false;
}

// A chunk decoded wrongly goes wrong from the damaged byte on: a page there can keep a
// sound header over a wrong body. Pages that carry a checksum must match it; once one
// has failed, later pages of the chunk that carry none cannot be trusted either.
bool vouchedAfterDecoding(const uint8_t* page, bool afterFailure) {
  if (page[0] != kPageHeaderVersion) return true;  // filler, left to takeSlot
  if (pageProtection(page) == PageProtection::Checksum) return protectionFaults(page) == 0;
  // A page without a checksum is accepted only until a checksummed page earlier in the same piece
  // has failed.
  return !afterFailure;
}

}  // namespace

const char* backupKindText(BackupKind kind) {
  switch (kind) {
    case BackupKind::kFull: return "full";
    case BackupKind::kDifferential: return "differential";
    case BackupKind::kLog: return "log";
    case BackupKind::kUnknown: break;
  }
  return "unknown";
}

std::unique_ptr<BackupReader> BackupReader::open(const std::vector<std::string>& paths, std::string* error) {
  // Every path must open. The first failure returns null, and the streams already opened go with
  // the discarded reader.
  std::unique_ptr<BackupReader> reader(new BackupReader());
  for (const std::string& path : paths) {
    std::unique_ptr<LogicalStream> stream = LogicalStream::open(path, reader->containerNotes_);
    if (!stream) {
      if (error) *error = "cannot open " + path;
      return nullptr;
    }
    reader->layouts_.push_back(walkContainer(*stream, reader->containerNotes_));
    reader->streams_.push_back(std::move(stream));
  }
  reader->gatherSets();
  if (reader->sets_.empty()) {
    if (error) *error = "no backup set found";
    return nullptr;
  }
  reader->findBaseSets();
  // Defaults to the last set and scans back for the last full one. With kinds [full, differential,
  // log] the scan reaches index 0, so the full set is chosen; with no full set the last set stays.
  int chosen = static_cast<int>(reader->sets_.size()) - 1;
  for (int k = chosen; k >= 0; --k)
    if (reader->sets_[static_cast<size_t>(k)].kind == BackupKind::kFull) {
      chosen = k;
      break;
    }
  reader->select(chosen);
  return reader;
}

void BackupReader::gatherSets() {
  for (size_t source = 0; source < layouts_.size(); ++source) {
    const ContainerLayout& layout = layouts_[source];
    for (size_t place = 0; place < layout.sets.size(); ++place) {
      // A set found in a second file is first described as if it stood alone, then compared
      // against the groups already gathered.
      BackupSetInfo info = describe(layout.sets[place], streams_[source]->path());
      SetSection section{static_cast<int>(source), place};
      auto same = std::find_if(setSections_.begin(), setSections_.end(), [&](const std::vector<SetSection>& sections) {
        const SetSection& first = sections.front();
        // Only a group whose first section comes from another file can match, so two sets within
        // one file are never merged. The pointer difference recovers the group's index, which is
        // also its index in sets_.
        return first.source != section.source &&
               sameSet(sets_[static_cast<size_t>(&sections - setSections_.data())], layouts_[static_cast<size_t>(first.source)],
                       info, layout);
      });
      if (same != setSections_.end()) {
        BackupSetInfo& joined = sets_[static_cast<size_t>(same - setSections_.begin())];
        joined.paths.push_back(info.paths.front());
        // A joined set is complete only if every stripe's end-of-set block was read.
        joined.complete = joined.complete && info.complete;
        same->push_back(section);
        continue;
      }
      sets_.push_back(std::move(info));
      setSections_.push_back({section});
    }
  }
}

void BackupReader::findBaseSets() {
  for (BackupSetInfo& set : sets_) {
    // A differential without a base LSN cannot be matched and keeps baseSet -1.
    if (set.kind != BackupKind::kDifferential || set.databaseBackupLsn.isZero()) continue;
    for (size_t k = 0; k < sets_.size(); ++k) {
      const BackupSetInfo& full = sets_[k];
      // Database names are compared without regard to case. The loop does not break, so if several
      // full sets match, the last one is kept.
      if (full.kind == BackupKind::kFull && lowerText(full.databaseName) == lowerText(set.databaseName) &&
          full.checkpointLsn == set.databaseBackupLsn)
        set.baseSet = static_cast<int>(k);
    }
  }
}

bool BackupReader::select(int index) {
  // An out-of-range index returns false and leaves the current selection and index untouched.
  if (index < 0 || index >= static_cast<int>(sets_.size())) return false;
  selected_ = index;
  // All per-set state is reset, so notes, filler counts and log streams from an earlier selection
  // never mix with this one's.
  runs_ = PageRuns();
  setNotes_.clear();
  logStreams_.clear();
  fillerSlots_ = 0;
  int base = sets_[static_cast<size_t>(index)].baseSet;
  // The base is indexed first so that the differential's copies, added later, replace the base's
  // copies of the same pages.
  if (base >= 0) indexSet(base);
  indexSet(index);
  // Sealed once, after both sets have been added.
  runs_.seal();
  // Log streams are gathered from every section, in section order.
  for (const SetSection& section : setSections_[static_cast<size_t>(index)])
    for (const LogStreamPlace& log : layouts_[static_cast<size_t>(section.source)].sets[section.place].logStreams)
      logStreams_.push_back({section.source, log.offset, log.length});
  return true;
}

// Streams are taken in their order within each file, the stripes' n-th streams
// together: a page copied again later in the backup replaces the earlier copy.
void BackupReader::indexSet(int index) {
  const BackupSetInfo& set = sets_[static_cast<size_t>(index)];
  const std::vector<SetSection>& sections = setSections_[static_cast<size_t>(index)];
  size_t mostStreams = 0;
  for (const SetSection& section : sections)
    mostStreams = std::max(mostStreams, layouts_[static_cast<size_t>(section.source)].sets[section.place].dataStreams.size());
  // Round robin: ordinal 0 of every stripe, then ordinal 1, and so on. A stripe with fewer streams
  // is skipped once it runs out. Whether a stream is compressed is decided per backup file.
  for (size_t ordinal = 0; ordinal < mostStreams; ++ordinal)
    for (const SetSection& section : sections) {
      const SetPlace& place = layouts_[static_cast<size_t>(section.source)].sets[section.place];
      if (ordinal >= place.dataStreams.size()) continue;
      if (streams_[static_cast<size_t>(section.source)]->compressed())
        indexCompressedStream(section.source, place.dataStreams[ordinal], set);
      else
        indexStream(section.source, place.dataStreams[ordinal], set);
    }
}

bool BackupReader::takeSlot(int source, int64_t slot, const DataStreamPlace& place, const uint8_t* header,
                            const BackupSetInfo& set) {
  // The page number is the 32-bit value at header offset 32, and the file id is the 16-bit value
  // at offset 36.
  uint32_t pageNumber = readU32(header + 32);
  PageId id{readI16(header + 36), static_cast<int32_t>(pageNumber)};
  if (header[0] != kPageHeaderVersion || pageNumber > INT32_MAX || pageNumber % kPagesPerExtent != slot % kPagesPerExtent ||
      !belongsToSet(id, set)) {
    ++fillerSlots_;
    return false;
  }
  // The stored location is the slot's offset in the stream; slot 5 of a stream starting at F lies
  // at F + 5 * kPageSize.
  runs_.add(id, PageLocation{source, place.firstPage + slot * kPageSize});
  return true;
}

void BackupReader::indexStream(int source, const DataStreamPlace& place, const BackupSetInfo& set) {
  const LogicalStream& stream = *streams_[static_cast<size_t>(source)];
  std::vector<uint8_t> headers(static_cast<size_t>(kHeaderBatch * kPageHeaderSize));
  for (int64_t slot = 0; slot < place.slots; slot += kHeaderBatch) {
    int64_t count = std::min(kHeaderBatch, place.slots - slot);
    // Fewer headers than asked for means the read failed partway.
    int64_t got = stream.readPageHeaders(place.firstPage + slot * kPageSize, count, headers.data());
    for (int64_t k = 0; k < got; ++k) takeSlot(source, slot + k, place, headers.data() + k * kPageHeaderSize, set);
    if (got < count) {
      // The note covers every remaining slot. With 3000 slots, a batch starting at slot 2048 that
      // returns 100 headers notes 852 slots from slot 2148, and indexing of this stream stops.
      setNotes_.push_back({stream.path(), place.firstPage + (slot + got) * kPageSize, "pages that cannot be read",
                           place.slots - slot - got});
      return;
    }
  }
}

void BackupReader::indexCompressedStream(int source, const DataStreamPlace& place, const BackupSetInfo& set) {
  const LogicalStream& stream = *streams_[static_cast<size_t>(source)];
  int64_t end = place.firstPage + place.slots * kPageSize;
  std::vector<size_t> pieces;
  // Collects the pieces that cover the stream's range by jumping from each piece's end to the next
  // held offset. A negative pieceAt ends the list early.
  for (int64_t at = stream.nextHeld(place.firstPage); at < end;) {
    int64_t index = stream.pieceAt(at);
    if (index < 0) break;
    pieces.push_back(static_cast<size_t>(index));
    const StreamPiece& piece = stream.pieces()[static_cast<size_t>(index)];
    at = stream.nextHeld(piece.logicalOffset + piece.length);
  }
  decodeInOrder(stream, pieces, [&](size_t index, const uint8_t* bytes, bool decoded) {
    const StreamPiece& piece = stream.pieces()[index];
    int64_t pieceEnd = piece.logicalOffset + piece.length;
    // The first slot that starts at or after the piece's start, rounded up; a slot starting in an
    // earlier piece was handled with that piece. A piece starting 100 bytes past firstPage begins
    // at slot 1, and one starting before firstPage is clamped to 0.
    int64_t firstSlot = std::max<int64_t>(0, (piece.logicalOffset - place.firstPage + kPageSize - 1) / kPageSize);
    int64_t lostSlots = 0;
    int64_t failedChecksums = 0;
    for (int64_t slot = firstSlot; slot < place.slots; ++slot) {
      int64_t at = place.firstPage + slot * kPageSize;
      if (at >= pieceEnd) break;
      uint8_t header[kPageHeaderSize];
      // The whole page lies in this decoded piece, so it passes the checksum rule before its
      // header is taken.
      if (decoded && at + kPageSize <= pieceEnd) {
        const uint8_t* page = bytes + (at - piece.logicalOffset);
        if (vouchedAfterDecoding(page, failedChecksums > 0)) {
          takeSlot(source, slot, place, page, set);
        } else {
          ++failedChecksums;
        }
      } else if (decoded && stream.read(at, kPageHeaderSize, header)) {
        takeSlot(source, slot, place, header, set);
      } else {
        // Counted when the piece failed to decode or the straddling header could not be read.
        ++lostSlots;
      }
    }
    // Both notes point at the piece's offset in the file, with a count of the slots affected.
    if (lostSlots > 0) setNotes_.push_back({stream.path(), piece.fileOffset, "a compressed record that does not decode", lostSlots});
    if (failedChecksums > 0)
      setNotes_.push_back({stream.path(), piece.fileOffset,
                           "a compressed record that decodes to pages failing their checksums; they and the "
                           "unchecked pages after them in the record are left out",
                           failedChecksums});
    // Returning true keeps decodeInOrder going through every piece collected.
    return true;
  });
}

bool BackupReader::readPage(PageId id, uint8_t* out) const {
  // A page not in the index returns false without touching out.
  std::optional<PageLocation> location = runs_.find(id);
  return location && streams_[static_cast<size_t>(location->source)]->read(location->offset, kPageSize, out);
}

void BackupReader::forEachPage(const std::function<bool(PageId, const uint8_t*)>& visit) const {
  struct WalkPage {
    PageId id;
    PageLocation location;
  };
  std::vector<WalkPage> batch;
  std::vector<size_t> pieces;
  int compressedSource = -1;
  bool more = true;

  // Decodes the pending compressed batch. Pages were queued in piece order, so next only moves
  // forward while a page's piece is the one just decoded.
  auto walkCompressed = [&] {
    if (batch.empty()) return;
    const LogicalStream& stream = *streams_[static_cast<size_t>(compressedSource)];
    size_t next = 0;
    std::vector<uint8_t> straddling(kPageSize);
    decodeInOrder(stream, pieces, [&](size_t index, const uint8_t* bytes, bool decoded) {
      const StreamPiece& piece = stream.pieces()[index];
      for (; next < batch.size() && stream.pieceAt(batch[next].location.offset) == static_cast<int64_t>(index); ++next) {
        int64_t from = batch[next].location.offset - piece.logicalOffset;
        // A page wholly inside the piece is visited from the decoded bytes; one crossing its end
        // is read again through the stream into straddling. A page whose piece fails to decode is
        // not visited.
        if (decoded && from + kPageSize <= piece.length) {
          more = visit(batch[next].id, bytes + from);
        } else if (decoded && stream.read(batch[next].location.offset, kPageSize, straddling.data())) {
          more = visit(batch[next].id, straddling.data());
        }
        if (!more) return false;
      }
      return true;
    });
    batch.clear();
    pieces.clear();
  };

  std::vector<uint8_t> block(static_cast<size_t>(kWalkBlockPages * kPageSize));
  runs_.forEachRun([&](PageId first, int64_t count, PageLocation start) {
    const LogicalStream& stream = *streams_[static_cast<size_t>(start.source)];
    if (stream.compressed()) {
      // The pending batch belongs to one stream, so a change of source flushes it first.
      if (compressedSource != start.source) walkCompressed();
      compressedSource = start.source;
      for (int64_t k = 0; k < count && more; ++k) {
        WalkPage page{PageId{first.fileId, static_cast<int32_t>(first.pageNumber + k)},
                      PageLocation{start.source, start.offset + k * kPageSize}};
        size_t piece = static_cast<size_t>(stream.pieceAt(page.location.offset));
        // Consecutive pages in the same piece list that piece once.
        if (pieces.empty() || pieces.back() != piece) {
          if (pieces.size() == kWalkBatchPieces) walkCompressed();
          pieces.push_back(piece);
        }
        batch.push_back(page);
      }
      return more;
    }
    // An uncompressed run flushes any compressed pages queued before it, which keeps the visit in
    // index order.
    walkCompressed();
    for (int64_t done = 0; done < count && more;) {
      int64_t pages = std::min(kWalkBlockPages, count - done);
      if (!stream.read(start.offset + done * kPageSize, pages * kPageSize, block.data())) {
        pages = 1;
        done += pages;
        continue;
      }
      for (int64_t k = 0; k < pages && more; ++k)
        more = visit(PageId{first.fileId, static_cast<int32_t>(first.pageNumber + done + k)}, block.data() + k * kPageSize);
      done += pages;
    }
    return more;
  });
  // Flushes the pages still queued unless the visitor asked to stop.
  if (more) walkCompressed();
}

std::vector<DatabaseFileInfo> BackupReader::databaseFiles() const {
  std::vector<DatabaseFileInfo> files;
  // With no set selected, no files are listed.
  if (selected_ < 0) return files;
  for (const BackedUpFile& file : sets_[static_cast<size_t>(selected_)].files) {
    // Log files and ids outside 1 to INT16_MAX are skipped, since page ids carry 16-bit file ids.
    if (file.isLog || file.fileId < 1 || file.fileId > INT16_MAX) continue;
    auto fileId = static_cast<int16_t>(file.fileId);
    // The recorded size is truncated to whole pages.
    files.push_back({fileId, file.logicalName, file.physicalName, file.sizeBytes / kPageSize, runs_.count(fileId)});
  }
  // Files that have pages in the index but are not in the set's list are added with empty names
  // and a size of 0.
  for (int16_t fileId : runs_.fileIds())
    if (std::none_of(files.begin(), files.end(), [&](const DatabaseFileInfo& f) { return f.fileId == fileId; }))
      files.push_back({fileId, "", "", 0, runs_.count(fileId)});
  return files;
}

int64_t BackupReader::heldPageEnd(int16_t fileId) const {
  int64_t end = 0;
  runs_.forEachRun([&](PageId first, int64_t count, PageLocation) {
    // Stops at the first run of a higher file id. For runs (3, pages 0-9) and (3, pages 20-24),
    // the result is 25.
    if (first.fileId > fileId) return false;
    if (first.fileId == fileId) end = std::max<int64_t>(end, int64_t{first.pageNumber} + count);
    return true;
  });
  return end;
}

std::vector<DamageNote> BackupReader::damage() const {
  // File-level notes come first, followed by the chosen set's indexing notes.
  std::vector<DamageNote> notes = containerNotes_;
  notes.insert(notes.end(), setNotes_.begin(), setNotes_.end());
  return notes;
}

bool BackupReader::readLog(const LogStreamRef& log, int64_t offset, int64_t length, uint8_t* out) const {
  // The requested range must lie within the log stream. The check uses length > log.length -
  // offset, so no sum can overflow; with a stream length of 100, offset 90 and length 20 is
  // rejected.
  if (log.source < 0 || static_cast<size_t>(log.source) >= streams_.size() || offset < 0 || length < 0 ||
      offset > log.length || length > log.length - offset)
    return false;
  return streams_[static_cast<size_t>(log.source)]->read(log.offset + offset, length, out);
}

}  // namespace orodorev::backup
