/*
 * Decodes a list of pieces on two threads that share a small ring of slots. The caller's thread
 * loads even positions itself, and a helper thread loads odd ones into the slot that position maps
 * to. One mutex and one condition variable guard the ready flags, the consumed count and the stop
 * flag. The caller hands each slot to take in list order and then frees it. Each thread uses its
 * own XpressDecoder.
 */
#include "backup/ChunkPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backup/CompressedRecord.h"

namespace orodorev::backup {
namespace {

constexpr size_t kRingSlots = 8;

struct Slot {
  std::vector<uint8_t> bytes;
  bool ready = false;
  bool decoded = false;
};

bool load(const LogicalStream& stream, size_t piece, Slot& slot, XpressDecoder& decoder) {
  if (piece >= stream.pieces().size() || stream.pieces()[piece].length > kLargestChunk) return false;
  slot.bytes.resize(static_cast<size_t>(stream.pieces()[piece].length));
  return stream.loadPiece(piece, slot.bytes.data(), decoder);
}

}  // namespace

void decodeInOrder(const LogicalStream& stream, const std::vector<size_t>& pieces,
                   const std::function<bool(size_t, const uint8_t*, bool)>& take) {
  // There is at least one slot even for an empty list. With 3 pieces the ring has 4 slots; with 20
  // pieces it has 8.
  std::vector<Slot> ring(std::min(kRingSlots, pieces.size() + 1));
  std::mutex mutex;
  std::condition_variable changed;
  size_t consumed = 0;
  bool stopping = false;
  XpressDecoder mine;
  XpressDecoder helpers;

  std::thread helper([&] {
    for (size_t i = 1; i < pieces.size(); i += 2) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // The helper may fill position i only once i is less than consumed plus the ring size, so
        // it never overwrites a slot not yet handed to take. With 8 slots and 2 consumed, it may
        // go up to position 9.
        changed.wait(lock, [&] { return stopping || i < consumed + ring.size(); });
        if (stopping) return;
      }
      Slot& slot = ring[i % ring.size()];
      bool decoded = load(stream, pieces[i], slot, helpers);
      std::lock_guard<std::mutex> lock(mutex);
      slot.decoded = decoded;
      slot.ready = true;
      changed.notify_all();
    }
  });

  for (size_t i = 0; i < pieces.size(); ++i) {
    Slot& slot = ring[i % ring.size()];
    // Positions from consumed up to consumed plus the ring size map to distinct slots, so this
    // even slot is never the one the helper is filling.
    if (i % 2 == 0) {
      slot.decoded = load(stream, pieces[i], slot, mine);
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return slot.ready; });
    }
    bool more = take(pieces[i], slot.bytes.data(), slot.decoded);
    std::lock_guard<std::mutex> lock(mutex);
    // Clearing ready and raising consumed frees this slot for position i plus the ring size. A
    // false from take also sets stopping, so the helper leaves its wait.
    slot.ready = false;
    consumed = i + 1;
    stopping = !more;
    changed.notify_all();
    if (!more) break;
  }
  {
    // Setting stopping after the loop wakes a helper still waiting for its window, so the join
    // below does not block.
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    changed.notify_all();
  }
  helper.join();
}

}  // namespace orodorev::backup
