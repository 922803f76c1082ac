#pragma once
// Decodes XPRESS (LZ77 + Huffman) chunks of up to 64 KiB through libwim. One decoder
// serves one thread at a time.

#include <cstddef>
#include <cstdint>

struct wimlib_decompressor;

namespace orodorev::backup {

class XpressDecoder {
 public:
  // Throws std::bad_alloc when libwim cannot make a decoder.
  XpressDecoder();
  ~XpressDecoder();
  XpressDecoder(const XpressDecoder&) = delete;
  XpressDecoder& operator=(const XpressDecoder&) = delete;

  // Decodes exactly outSize bytes (at most 64 KiB); false when the bytes do not decode.
  // The coded form does not say how long its output is, so outSize must come from the
  // record that holds it.
  bool decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

 private:
  wimlib_decompressor* decompressor_ = nullptr;
};

}  // namespace orodorev::backup
