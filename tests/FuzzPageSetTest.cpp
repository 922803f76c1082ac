// The page-set layout the fuzz harnesses read, and the in-memory file they open: a page
// comes back whole from its head and tail, and no input sees the pages of the last one.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fuzz/FuzzInput.h"

using namespace orodorev;

namespace {

constexpr size_t kPage = fuzz::kPageBytes;

std::vector<uint8_t> fileBytes() {
  std::ifstream in(fuzz::memoryFile().path(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fuzz::PlacedPage pageWith(uint16_t position, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  fuzz::PlacedPage page{position, std::vector<uint8_t>(kPage, 0)};
  for (auto [at, value] : bytes) page.bytes[at] = value;
  return page;
}

std::vector<uint8_t> fileOf(size_t pageCount, const std::vector<fuzz::PlacedPage>& pages) {
  std::vector<uint8_t> bytes(pageCount * kPage, 0);
  for (const auto& page : pages) std::copy(page.bytes.begin(), page.bytes.end(), bytes.begin() + page.position * kPage);
  return bytes;
}

std::vector<uint8_t> block(uint16_t position, std::vector<uint8_t> head, std::vector<uint8_t> tail) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8),
                             static_cast<uint8_t>(head.size()), static_cast<uint8_t>(head.size() >> 8)};
  bytes.insert(bytes.end(), head.begin(), head.end());
  bytes.push_back(static_cast<uint8_t>(tail.size()));
  bytes.push_back(static_cast<uint8_t>(tail.size() >> 8));
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

}  // namespace

TEST(FuzzPageSet, EncodedPagesComeBackAtTheirPositionsWithZerosElsewhere) {
  const std::vector<fuzz::PlacedPage> pages = {
      pageWith(3, {{0, 1}, {100, 2}, {4000, 3}, {8191, 4}}),  // two gaps: one is kept as zeros written out
      pageWith(1, {{8190, 5}}),                               // a tail only
      pageWith(5, {}),                                        // all zeros
      pageWith(0, {{0, 6}, {8191, 7}}),
  };
  std::vector<uint8_t> encoded = fuzz::encodePageBlocks(pages);
  EXPECT_LT(encoded.size(), 4200u);
  EXPECT_EQ(fuzz::memoryFile().assign(encoded), (std::vector<uint16_t>{3, 1, 5, 0}));
  EXPECT_EQ(fileBytes(), fileOf(6, pages));
}

TEST(FuzzPageSet, EachInputReplacesWhatTheLastOneWrote) {
  std::vector<fuzz::PlacedPage> full;
  for (uint16_t position = 0; position < 10; ++position) full.push_back({position, std::vector<uint8_t>(kPage, 0xAA)});
  fuzz::memoryFile().assign(fuzz::encodePageBlocks(full));
  ASSERT_EQ(fileBytes(), fileOf(10, full));

  // A smaller file; the later block of page 2 replaces the earlier one whole.
  std::vector<uint8_t> second = block(2, {1, 2, 3}, {});
  for (uint8_t byte : block(4, {}, {9})) second.push_back(byte);
  for (uint8_t byte : block(2, {}, {7})) second.push_back(byte);
  fuzz::memoryFile().assign(second);
  EXPECT_EQ(fileBytes(), fileOf(5, {pageWith(2, {{kPage - 1, 7}}), pageWith(4, {{kPage - 1, 9}})}));

  // Growing again brings back zeros, not the first input's pages.
  fuzz::memoryFile().assign(block(7, {5}, {}));
  EXPECT_EQ(fileBytes(), fileOf(8, {pageWith(7, {{0, 5}})}));
}

TEST(FuzzPageSet, LengthsPastThePageOrTheInputAreCutAndPositionsFolded) {
  // Head length 9000 with 10 bytes given; the position folds back into the file.
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(fuzz::kMaxPagePosition + 3), 0, 0x28, 0x23};
  for (uint8_t k = 1; k <= 10; ++k) bytes.push_back(k);
  EXPECT_EQ(fuzz::memoryFile().assign(bytes), (std::vector<uint16_t>{2}));
  fuzz::PlacedPage expected = pageWith(2, {});
  for (uint8_t k = 1; k <= 10; ++k) expected.bytes[k - 1u] = k;
  EXPECT_EQ(fileBytes(), fileOf(3, {expected}));

  EXPECT_TRUE(fuzz::memoryFile().assign({}).empty());
}
