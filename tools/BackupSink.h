#pragma once
// Where a backup writer's tape-format stream goes: straight into the file, or cut into
// compressed records the way a compressed backup holds it (an XPRESS chunk of at most
// 64 KiB per record, blocks kept raw standing between records, padding records up to
// the block size before them). Output is written as it comes, never held whole.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wimlib_compressor;

namespace orodorev::sample {

class BackupSink {
 public:
  // Throws std::runtime_error when the file cannot be created.
  BackupSink(const std::string& path, bool compressed, int64_t blockSize);
  ~BackupSink();
  BackupSink(const BackupSink&) = delete;
  BackupSink& operator=(const BackupSink&) = delete;

  // Bytes of the stream; a compressed record ends at each 64 KiB of them.
  void append(const uint8_t* bytes, int64_t length);
  void appendZeros(int64_t length);
  // Ends the compressed record being filled (the stream's offset must be a multiple of
  // 512 there); nothing for an uncompressed file.
  void endRecord();
  // A block the compressed form keeps uncompressed (SFMB).
  void appendRawBlock(const uint8_t* bytes, int64_t length);
  // A compressed backup's index of the records holding descriptor blocks: (offset in
  // the stream from the set's start, file offset), written before the next raw block.
  void noteDescriptorRecord(int64_t setStart);

  int64_t offset() const { return streamOffset_; }
  bool compressed() const { return compressor_ != nullptr; }
  // Writes what is buffered and closes the file; throws on a write error.
  void close();

 private:
  void writeFile(const uint8_t* bytes, int64_t length);
  void flushFile();
  void writeChunk(const uint8_t* bytes, int64_t length);
  void padToBlock();
  void writeIndex();

  std::string path_;
  int descriptor_ = -1;
  int64_t blockSize_;
  wimlib_compressor* compressor_ = nullptr;
  std::vector<uint8_t> fileBuffer_;
  int64_t fileOffset_ = 0;
  std::vector<uint8_t> chunk_;
  int64_t streamOffset_ = 0;
  int64_t chunkStart_ = 0;
  std::vector<std::pair<int64_t, int64_t>> index_;
  bool indexNext_ = false;
  int64_t indexSetStart_ = 0;
};

}  // namespace orodorev::sample
