/*
 * Recognises and writes the compressed file's header, and decodes the 24-byte record header by
 * kind. A chunk's sizes come from its unit count and stored length, padding covers only its stored
 * zero bytes, and an index takes its length from a field of its own body. A separate check tells
 * whether a chunk's 256-byte table of code lengths forms a complete prefix code.
 */
#include "backup/CompressedRecord.h"

#include <cstring>

#include "storage/ByteOrder.h"

namespace orodorev::backup {
namespace {

constexpr char kMagic[] = "MSSQLBAK";
constexpr int kMagicSize = 8;
constexpr uint32_t kFormatWords[] = {2, 3};
constexpr int kIndexBodyFields = 16;
constexpr int kLongestCode = 15;

}  // namespace

bool isCompressedBackup(const uint8_t* bytes, int64_t size) {
  return size >= kMagicSize && std::memcmp(bytes, kMagic, kMagicSize) == 0;
}

void writeCompressedFileHeader(uint8_t* out) {
  std::memset(out, 0, kCompressedFileHeaderSize);
  std::memcpy(out, kMagic, kMagicSize);
  writeU32(out + 8, kFormatWords[0]);
  writeU32(out + 12, kFormatWords[1]);
}

std::optional<RecordHeader> decodeRecordHeader(const uint8_t* bytes, int64_t size) {
  if (size < kRecordHeaderSize) return std::nullopt;
  RecordHeader header;
  header.kind = bytes[0];
  header.storedLength = readU16(bytes + 2);
  switch (header.kind) {
    case kChunkRecord:
      if (bytes[1] == 0 || bytes[1] > kLargestChunkUnits || size < kChunkHeaderSize) return std::nullopt;
      // A chunk's stored bytes must be longer than its 256-byte code table, so at least one byte
      // of coded stream follows the table.
      if (header.storedLength <= kHuffmanTableSize) return std::nullopt;
      // For example, 128 units give 65536 decoded bytes. totalSize adds the 28-byte chunk header
      // to the stored length.
      header.decodedSize = bytes[1] * kChunkUnit;
      header.totalSize = kChunkHeaderSize + header.storedLength;
      return header;
    case kPaddingRecord:
      header.totalSize = kRecordHeaderSize + header.storedLength;
      return header;
    case kIndexRecord: {
      if (size < kRecordHeaderSize + kIndexBodyFields) return std::nullopt;
      // An index ignores the u16 stored length. Its size is the body-length field at body offset
      // 8, which must cover at least the 16 bytes of fixed fields.
      int64_t body = readU32(bytes + kRecordHeaderSize + 8);
      if (body < kIndexBodyFields) return std::nullopt;
      header.storedLength = body;
      header.totalSize = kRecordHeaderSize + body;
      return header;
    }
    default:
      return std::nullopt;
  }
}

bool isCompleteCodeTable(const uint8_t* table) {
  constexpr int64_t kFullSpace = int64_t{1} << kLongestCode;
  int64_t space = 0;
  // A code of length L takes 2^(15-L) of the 2^15 code space. The loop stops once the space
  // overshoots, because adding more lengths can never bring it back to exactly full.
  for (int k = 0; k < kHuffmanTableSize && space <= kFullSpace; ++k) {
    // Each table byte holds two of the 512 lengths, low nibble first. A length of 0 is an unused
    // symbol and takes no space.
    for (int length : {table[k] & 0x0F, table[k] >> 4})
      if (length > 0) space += int64_t{1} << (kLongestCode - length);
  }
  // Complete means the lengths fill the space exactly; for example, two codes of length 1 give
  // 2^14 + 2^14 = 2^15.
  return space == kFullSpace;
}

}  // namespace orodorev::backup
