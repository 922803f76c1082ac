/*
 * Wraps one libwim XPRESS decompressor, made once for chunks up to kLargestChunk and freed with
 * the object, so one object decodes many chunks.
 */
#include "backup/XpressDecoder.h"

#include <wimlib.h>

#include <new>

#include "backup/CompressedRecord.h"

namespace orodorev::backup {

XpressDecoder::XpressDecoder() {
  if (wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, kLargestChunk, &decompressor_) != 0)
    throw std::bad_alloc();
}

XpressDecoder::~XpressDecoder() { wimlib_free_decompressor(decompressor_); }

bool XpressDecoder::decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  // The decompressor was made for at most kLargestChunk, so larger sizes are refused, and input
  // shorter than the Huffman table cannot decode.
  if (outSize == 0 || outSize > static_cast<size_t>(kLargestChunk) || inSize < kHuffmanTableSize) return false;
  return wimlib_decompress(in, inSize, out, outSize, decompressor_) == 0;
}

}  // namespace orodorev::backup
