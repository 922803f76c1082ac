// Runs a harness without libFuzzer (the g++ builds): every seed once, then inputs made
// by flipping, setting and cutting bytes of the seeds until the time is up. Enough to
// keep the harnesses building and running in the tests; fuzz.sh does the real search.
//
// usage: fuzz_NAME SECONDS SEED_DIR...

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> readSeeds(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (int k = 2; k < argc; ++k) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(argv[k], error)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  return seeds;
}

void mutate(std::vector<uint8_t>& input, std::mt19937& random) {
  int changes = 1 + static_cast<int>(random() % 8);
  for (int k = 0; k < changes && !input.empty(); ++k) {
    size_t at = random() % input.size();
    switch (random() % 4) {
      case 0: input[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
      case 1: input[at] = static_cast<uint8_t>(random()); break;
      case 2: input[at] = (random() % 2) ? 0xFF : 0x00; break;
      default: input.resize(at + 1); break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " SECONDS SEED_DIR...\n";
    return 2;
  }
  auto seeds = readSeeds(argc, argv);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  uint64_t runs = 0;
  for (const auto& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
  }
  std::mt19937 random(20240229);
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> input = seeds[random() % seeds.size()];
    mutate(input, random);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::cout << argv[0] << ": " << runs << " runs over " << seeds.size() << " seeds\n";
  return 0;
}
