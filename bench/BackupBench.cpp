// Times reading a backup's pages against the limits measured in the same run: a walk
// over an uncompressed backup against `dd bs=1M` on the same cached file, and a walk over
// a compressed one against libwim decoding the same chunks alone (on one thread, and on
// two). Also times opening each (the pass that finds every page's address).
//
//   backup_bench [MIB] [DIR]   default 256 MiB of pages, files in /tmp

#include <wimlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "backup/BackupReader.h"
#include "backup/CompressedRecord.h"
#include "storage/ByteOrder.h"
#include "storage/PageHeader.h"
#include "storage/ReadOnlyFile.h"
#include "tools/BackupWriter.h"

using namespace orodorev;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pages as a database holds them: mostly rows of text and numbers, some of bytes that
// do not compress.
void feedPages(int64_t count, const std::function<void(const sample::BackupPage&)>& visit) {
  std::vector<uint8_t> page(kPageSize);
  for (int64_t number = 0; number < count; ++number) {
    std::fill(page.begin(), page.end(), 0);
    page[0] = 1;
    page[1] = kDataPageType;
    writeU32(page.data() + 32, static_cast<uint32_t>(number));
    writeU16(page.data() + 36, 1);
    uint32_t state = static_cast<uint32_t>(number) * 2654435761u + 1;
    for (int k = kPageHeaderSize; k < kPageSize; ++k) {
      state = state * 1103515245u + 12345u;
      page[k] = number % 9 == 4 ? static_cast<uint8_t>(state >> 16)
                                : static_cast<uint8_t>("0123456789 abcdefghij,KLMNO"[(state >> 16) % 27]);
    }
    visit({1, static_cast<int32_t>(number), page.data()});
  }
}

void write(const std::string& path, int64_t pages, bool compressed) {
  sample::BackupMediaOptions media;
  media.compressed = compressed;
  media.blockSize = 4096;
  sample::BackupSetOptions set;
  set.files[0].sizeBytes = pages * kPageSize;
  sample::BackupWriter writer(path, media);
  writer.writeSet(set, {[pages](const std::function<void(const sample::BackupPage&)>& visit) { feedPages(pages, visit); }});
  writer.close();
}

double timeDd(const std::string& path) {
  std::string command = "dd if='" + path + "' of=/dev/null bs=1M status=none";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return secondsSince(start);
}

struct Walk {
  double openSeconds = 0;
  double walkSeconds = 0;
  int64_t pages = 0;
};

Walk timeReader(const std::string& path) {
  Walk walk;
  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<backup::BackupReader> reader = backup::BackupReader::open({path});
  walk.openSeconds = secondsSince(start);
  if (!reader) return walk;
  uint64_t sum = 0;
  start = std::chrono::steady_clock::now();
  reader->forEachPage([&](PageId, const uint8_t* page) {
    sum += page[100] + page[kPageSize - 1];
    ++walk.pages;
    return true;
  });
  walk.walkSeconds = secondsSince(start);
  return sum == 1 ? Walk{} : walk;
}

// Every chunk record of a compressed backup: file offset of its coded bytes, their length
// and its decoded size.
struct Chunk {
  int64_t at;
  int64_t stored;
  int64_t decoded;
};

std::vector<Chunk> chunksOf(const ReadOnlyFile& file) {
  std::vector<Chunk> chunks;
  constexpr int64_t kHeaderBytes = 64;
  std::vector<uint8_t> header(kHeaderBytes);
  for (int64_t at = backup::kCompressedFileHeaderSize; at < file.size();) {
    int64_t got = file.readAt(at, header.data(), kHeaderBytes);
    std::optional<backup::RecordHeader> record = backup::decodeRecordHeader(header.data(), got);
    if (!record) {
      int64_t rawBlock = readU16(header.data() + 8);  // its size
      if (got < kHeaderBytes || rawBlock == 0) break;
      at += rawBlock;
      continue;
    }
    if (record->kind == backup::kChunkRecord) chunks.push_back({at + backup::kChunkHeaderSize, record->storedLength, record->decodedSize});
    at += record->totalSize;
  }
  return chunks;
}

// libwim alone: reads and decodes every chunk, the chunks shared among `threads`.
double timeLibwim(const std::string& path, int threads) {
  std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path);
  std::vector<Chunk> chunks = chunksOf(*file);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      wimlib_decompressor* decompressor = nullptr;
      wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, backup::kLargestChunk, &decompressor);
      std::vector<uint8_t> in(backup::kLargestChunk), out(backup::kLargestChunk);
      for (size_t k = static_cast<size_t>(t); k < chunks.size(); k += static_cast<size_t>(threads)) {
        file->readAt(chunks[k].at, in.data(), chunks[k].stored);
        wimlib_decompress(in.data(), static_cast<size_t>(chunks[k].stored), out.data(), static_cast<size_t>(chunks[k].decoded), decompressor);
      }
      wimlib_free_decompressor(decompressor);
    });
  for (std::thread& worker : workers) worker.join();
  return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mib = argc > 1 ? std::atoll(argv[1]) : 256;
  std::string dir = argc > 2 ? argv[2] : "/tmp";
  int64_t pages = mib * 1024 * 1024 / kPageSize;
  std::string plain = dir + "/backup_bench_plain.bak";
  std::string compressed = dir + "/backup_bench_compressed.bak";
  write(plain, pages, false);
  write(compressed, pages, true);
  double megabytes = static_cast<double>(pages * kPageSize) / (1 << 20);

  timeDd(plain);  // into the page cache
  double dd = timeDd(plain);
  Walk walkPlain = timeReader(plain);
  std::printf("uncompressed %lld pages: dd bs=1M %.3f s, open %.3f s, walk %.3f s (%.0f MiB/s): walk at %.2f x dd\n",
              static_cast<long long>(walkPlain.pages), dd, walkPlain.openSeconds, walkPlain.walkSeconds,
              megabytes / walkPlain.walkSeconds, dd / walkPlain.walkSeconds);

  timeDd(compressed);
  double one = timeLibwim(compressed, 1);
  double two = timeLibwim(compressed, 2);
  Walk walkCompressed = timeReader(compressed);
  std::printf("compressed %lld pages (%.0f%% of the bytes): libwim alone %.3f s on one thread, %.3f s on two; open %.3f s, "
              "walk %.3f s: walk at %.2f x libwim on one thread, %.2f x on two\n",
              static_cast<long long>(walkCompressed.pages),
              100.0 * static_cast<double>(std::filesystem::file_size(compressed)) / static_cast<double>(std::filesystem::file_size(plain)),
              one, two, walkCompressed.openSeconds, walkCompressed.walkSeconds, one / walkCompressed.walkSeconds,
              two / walkCompressed.walkSeconds);
  std::filesystem::remove(plain);
  std::filesystem::remove(compressed);
  return walkPlain.pages == pages && walkCompressed.pages == pages ? 0 : 1;
}
