#pragma once
// A compressed backup is its tape-format stream cut into records.
//
// File header: 0 "MSSQLBAK", 8 u32 2, 12 u32 3; the records start at byte 480.
// Record header, 24 bytes:
//   0 kind u8: 0x21 a compressed chunk, 0x24 padding, 0x2c an index of chunks
//   1 decoded size of a chunk in 512-byte units u8 (1 to 128: at most one 64 KiB extent)
//   2 stored length u16: a chunk's compressed bytes, or the zero bytes a padding holds
//   4 to 23: not read (writers leave unrelated values there)
// A chunk has 4 more header bytes (24 u32, a value this reader does not check), then
// its XPRESS (LZ77 + Huffman) bytes: a 256-byte table of 512 four-bit code lengths and
// the coded stream.
// An index's body follows its header: 0 u16 1, 2 u16 1, 4 entries u32, 8 body length
// u32, 12 u32, 16 entries of (decoded offset from the set's start u64, file offset u64)
// naming the chunks that hold descriptor blocks.
// Blocks the writer keeps uncompressed (SFMB) stand between records as they are.

#include <cstdint>
#include <optional>

namespace orodorev::backup {

constexpr int64_t kCompressedFileHeaderSize = 480;
constexpr int kRecordHeaderSize = 24;
constexpr int kChunkHeaderSize = 28;
constexpr uint8_t kChunkRecord = 0x21;
constexpr uint8_t kPaddingRecord = 0x24;
constexpr uint8_t kIndexRecord = 0x2c;
constexpr int64_t kChunkUnit = 512;
constexpr int kLargestChunkUnits = 128;
constexpr int64_t kLargestChunk = kChunkUnit * kLargestChunkUnits;
constexpr int kHuffmanTableSize = 256;

bool isCompressedBackup(const uint8_t* bytes, int64_t size);
void writeCompressedFileHeader(uint8_t* out);

struct RecordHeader {
  uint8_t kind = 0;
  int64_t decodedSize = 0;  // chunks only
  int64_t storedLength = 0;
  int64_t totalSize = 0;  // header and stored bytes
};

// Nothing when the bytes cannot be a record header: an unknown kind, a chunk of no
// units or more than kLargestChunkUnits, or an index whose body length is shorter than
// its own fields.
std::optional<RecordHeader> decodeRecordHeader(const uint8_t* bytes, int64_t size);

// Whether 256 bytes of four-bit code lengths make a complete prefix code, as the table
// of every real chunk does; random bytes almost never do.
bool isCompleteCodeTable(const uint8_t* table);

}  // namespace orodorev::backup
