// Times the open sequence (alignment check and mapping pass) over a large generated
// file: pages per second, and the bytes the page maps keep per page. Then saves the
// mapping to a snapshot and times the open that reads the snapshot instead. Between the
// two, times reading pages one by one from the primary file and from a secondary file.
//
//   map_pages_bench [PAGES] [FILE]   default 131072 pages (1 GiB) in a temporary file

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ApplicationState.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "storage/Snapshot.h"

using namespace orodorev;

namespace {

void writeFile(const std::string& path, int64_t pages) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint8_t> page(kPageSize, 0);
  for (int64_t i = 0; i < pages; ++i) {
    int32_t owner = i % 8 == 0 ? static_cast<int32_t>(i % 97) : 1000 + static_cast<int32_t>(i % 50);
    page[1] = i % 64 == 1 ? kIamPageType : kDataPageType;
    writeU32(page.data() + 24, static_cast<uint32_t>(owner));
    writeU32(page.data() + 32, static_cast<uint32_t>(i));
    writeU16(page.data() + 36, 1);
    out.write(reinterpret_cast<const char*>(page.data()), kPageSize);
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Saves the file's mapping, opens the file again from the snapshot and prints both times.
bool timeSnapshot(const DatabaseFile& file, const std::string& path) {
  std::string snapshot = path + ".MDFTVL";
  SnapshotHeader header;
  header.databasePath = path;
  std::string error;
  auto start = std::chrono::steady_clock::now();
  bool saved = writeSnapshot(snapshot, header, file, error);
  double saveSeconds = secondsSince(start);
  if (!saved) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  appState().snapshotMode = true;
  appState().snapshotPath = snapshot;
  start = std::chrono::steady_clock::now();
  DatabaseFile loaded(path, false, nullptr);
  double loadSeconds = secondsSince(start);
  appState().snapshotMode = false;
  double bytesPerPage = static_cast<double>(std::filesystem::file_size(snapshot)) / file.pageCount();
  std::filesystem::remove(snapshot);
  std::printf("snapshot bytes/page %.1f  save seconds %.3f  open from snapshot seconds %.3f%s\n", bytesPerPage,
              saveSeconds, loadSeconds, loaded.opened() ? "" : "  (refused)");
  return loaded.opened();
}

// Reads every page once as the primary file's and once as a secondary file's (the same
// file listed again): a table on a secondary file is read page by page through it.
void timePageReads(DatabaseFile& file, const std::string& path) {
  constexpr int16_t kSecondaryId = 3;
  FileRow row;
  row.fileId = kSecondaryId;
  row.physicalName = path;
  row.fileSize = file.fileSize();
  row.pageCount = file.pageCount();
  row.dataOffset = static_cast<int32_t>(file.dataOffset());
  file.secondaryFileMap[kSecondaryId] = row;
  auto pagesPerSecond = [&](int16_t fileId) {
    int64_t read = 0;
    auto start = std::chrono::steady_clock::now();
    for (int64_t page = 1; page < file.pageCount(); ++page)
      read += file.readPage({fileId, static_cast<int32_t>(page)}).has_value();
    return static_cast<double>(read) / secondsSince(start);
  };
  double primary = pagesPerSecond(1);
  double secondary = pagesPerSecond(kSecondaryId);
  file.secondaryFileMap.erase(kSecondaryId);
  std::printf("page reads/s  primary file %.0f  secondary file %.0f  (%.2f of the primary's)\n", primary, secondary,
              secondary / primary);
}

size_t mapBytes(const PageMap& map) {
  size_t bytes = 0;
  for (const auto& [id, pages] : map) bytes += pages.capacity() * sizeof(MappedPage);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t pages = argc > 1 ? std::atoll(argv[1]) : 131072;
  std::string path = argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "orodorev-bench.mdf").string();
  bool generated = argc <= 2;
  if (generated) writeFile(path, pages);

  auto start = std::chrono::steady_clock::now();
  DatabaseFile file(path, false, nullptr);
  double seconds = secondsSince(start);
  if (!file.opened()) {
    std::fprintf(stderr, "the file did not open\n");
    if (generated) std::filesystem::remove(path);
    return 1;
  }
  size_t bytes = mapBytes(file.systemPageMap) + mapBytes(file.dataPageMap) + mapBytes(file.iamPageMap);
  std::printf("pages %lld  seconds %.3f  pages/s %.0f  MiB/s %.0f  map bytes/page %.1f\n",
              static_cast<long long>(file.pageCount()), seconds, file.pageCount() / seconds,
              file.pageCount() * 8192.0 / (1 << 20) / seconds, static_cast<double>(bytes) / file.pageCount());
  timePageReads(file, path);
  bool loaded = timeSnapshot(file, path);
  if (generated) std::filesystem::remove(path);
  return loaded ? 0 : 1;
}
