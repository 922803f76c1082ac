// SCSU-compressed Unicode text to UTF-8.

#include <cstdlib>

#include "rows/Scsu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = orodorev::decodeScsu(data, size);
  // The decoder promises at most four output bytes per input byte.
  if (text.size() > 4 * size) std::abort();
  return 0;
}
