#pragma once
// Decodes a list of a compressed stream's chunks in order on two threads: the caller's,
// and a helper that takes every other chunk and runs at most a few chunks ahead, so a
// pass over a backup keeps both cores busy while its memory stays a few chunks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "backup/LogicalStream.h"

namespace orodorev::backup {

// Hands each piece's decoded bytes to take, on the caller's thread and in list order;
// decoded is false when the piece did not decode (bytes then mean nothing). Stops early
// when take returns false.
void decodeInOrder(const LogicalStream& stream, const std::vector<size_t>& pieces,
                   const std::function<bool(size_t piece, const uint8_t* bytes, bool decoded)>& take);

}  // namespace orodorev::backup
