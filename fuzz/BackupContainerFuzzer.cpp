// A whole backup file: the tape-format walk, the records of a compressed backup, the
// page index of every set, a walk over its pages, page and log reads.
//
// Input: the bytes of a backup file.

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "backup/BackupReader.h"
#include "storage/PageHeader.h"

using namespace orodorev;

namespace {

constexpr int kSetsRead = 4;
constexpr int64_t kLogBytesRead = 64;

// The input as a file the reader opens by path, laid out anew for each input.
const std::string& inputFile(const uint8_t* data, size_t size) {
  static int descriptor = memfd_create("backup", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size)) abort();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<backup::BackupReader> reader = backup::BackupReader::open({inputFile(data, size)});
  if (!reader) return 0;
  size_t seen = reader->damage().size();
  uint8_t page[kPageSize];
  for (int set = 0; set < std::min<int>(kSetsRead, static_cast<int>(reader->sets().size())); ++set) {
    reader->select(set);
    reader->forEachPage([&](PageId id, const uint8_t* bytes) {
      seen += bytes[0] + static_cast<size_t>(reader->readPage(id, page));
      return true;
    });
    seen += reader->readPage({1, 9}, page) + reader->databaseFiles().size();
    for (const backup::LogStreamRef& log : reader->logStreams())
      seen += reader->readLog(log, 0, std::min(kLogBytesRead, log.length), page);
  }
  return seen == SIZE_MAX ? 1 : 0;
}
