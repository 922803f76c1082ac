#pragma once
// One backup file read as the tape-format stream it holds. An uncompressed file is that
// stream byte for byte. A compressed one is a run of records: opening it reads only
// their headers, and a chunk is decoded when bytes inside it are read, through a small
// cache of decoded chunks, so memory stays flat however large the backup is.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backup/DamageNote.h"
#include "backup/XpressDecoder.h"
#include "storage/ReadOnlyFile.h"

namespace orodorev::backup {

// Bytes of the stream that lie together in the file: a compressed chunk, or bytes
// stored as they are.
struct StreamPiece {
  int64_t logicalOffset = 0;
  int64_t length = 0;
  int64_t fileOffset = 0;
  int64_t storedLength = 0;
  bool compressed = false;
};

class LogicalStream {
 public:
  // Nothing when the file cannot be opened. Damage found while reading the records of a
  // compressed file goes to notes.
  static std::unique_ptr<LogicalStream> open(const std::string& path, std::vector<DamageNote>& notes);

  LogicalStream(const LogicalStream&) = delete;
  LogicalStream& operator=(const LogicalStream&) = delete;

  const std::string& path() const { return path_; }
  bool compressed() const { return compressed_; }
  int64_t size() const { return pieces_.empty() ? 0 : pieces_.back().logicalOffset + pieces_.back().length; }
  const std::vector<StreamPiece>& pieces() const { return pieces_; }

  // Copies [offset, offset + length) to out; false when any of it lies in no piece
  // (lost, or past the end) or sits in a chunk that does not decode. Safe from any
  // thread.
  bool read(int64_t offset, int64_t length, uint8_t* out) const;
  // As read, for the first 96 bytes of `count` consecutive pages; how many came whole.
  int64_t readPageHeaders(int64_t offset, int64_t count, uint8_t* headers) const;
  // The index of the piece holding offset, or -1.
  int64_t pieceAt(int64_t offset) const;
  // The first offset at or after `offset` that some piece holds; size() when none.
  int64_t nextHeld(int64_t offset) const;
  // Decodes a compressed piece (or reads a stored one) into out, of pieces()[index].length
  // bytes, without the cache: for passes that decode chunk after chunk on their own threads.
  bool loadPiece(size_t index, uint8_t* out, XpressDecoder& decoder) const;

 private:
  LogicalStream(std::string path, std::shared_ptr<const ReadOnlyFile> file) : path_(std::move(path)), file_(std::move(file)) {}
  void readRecords(std::vector<DamageNote>& notes);
  bool copyFromPiece(size_t index, int64_t from, int64_t length, uint8_t* out) const;
  std::shared_ptr<const std::vector<uint8_t>> decodedPiece(size_t index) const;

  std::string path_;
  std::shared_ptr<const ReadOnlyFile> file_;
  bool compressed_ = false;
  std::vector<StreamPiece> pieces_;

  struct CachedChunk {
    size_t piece;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
  };
  mutable std::mutex cacheMutex_;
  mutable std::vector<CachedChunk> cache_;  // most recently used last
  mutable std::vector<std::unique_ptr<XpressDecoder>> idleDecoders_;
};

}  // namespace orodorev::backup
