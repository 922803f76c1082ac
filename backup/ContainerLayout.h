#pragma once
// Where the sets of one backup file lie in its tape-format stream: each set's descriptor
// and configuration, its data streams (8 KB pages, in page order, whole extents) and
// its log streams. Finding them follows the blocks and streams from the start; damage
// is stepped over by looking for the next block whose header checksum holds, and noted.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "backup/ConfigInfo.h"
#include "backup/DamageNote.h"
#include "backup/LogicalStream.h"
#include "backup/SetDescriptor.h"

namespace orodorev::backup {

// A data stream's data: a 2-byte prefix, then the pages.
constexpr int64_t kDataStreamPrefix = 2;
constexpr size_t kMediaSetIdSize = 16;

struct DataStreamPlace {
  int64_t firstPage = 0;  // offset in the stream of pages of the slot 0
  int64_t slots = 0;      // pages the stream's bytes hold here
  int64_t declaredSlots = 0;
  // The stream's header did not read: its slots run to the next block, and only slots
  // whose bytes carry a page header of this database are taken.
  bool headerDamaged = false;
};

struct LogStreamPlace {
  int64_t offset = 0;
  int64_t length = 0;
};

struct SetPlace {
  int64_t offset = 0;  // of the SSET block; of the first block found when it was lost
  bool descriptorRead = false;
  SetDescriptor descriptor;
  std::optional<ConfigInfo> config;
  bool ended = false;
  std::vector<DataStreamPlace> dataStreams;
  std::vector<LogStreamPlace> logStreams;
};

struct ContainerLayout {
  std::vector<SetPlace> sets;
  std::array<uint8_t, kMediaSetIdSize> mediaSetId{};
  // Where the block after the TAPE block starts: the writer's block size (1024, 4096).
  int64_t blockSize = 0;
};

ContainerLayout walkContainer(const LogicalStream& stream, std::vector<DamageNote>& notes);

// The file offset of a stream offset, for notes: exact in an uncompressed file, the
// record's offset in a compressed one.
int64_t fileOffsetOf(const LogicalStream& stream, int64_t offset);

}  // namespace orodorev::backup
