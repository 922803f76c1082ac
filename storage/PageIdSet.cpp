#include "storage/PageIdSet.h"

#include <algorithm>

namespace orodorev {

bool PageIdSet::insert(PageId page) {
  if (page.pageNumber < 0 || page.pageNumber >= kBitmapPages) return others_.insert(page).second;
  std::vector<uint64_t>& words = bits_[page.fileId];
  size_t word = static_cast<size_t>(page.pageNumber) / 64;
  if (word >= words.size()) words.resize(std::max(word + 1, words.size() * 2));
  uint64_t mask = uint64_t{1} << (page.pageNumber % 64);
  if (words[word] & mask) return false;
  words[word] |= mask;
  return true;
}

bool PageIdSet::contains(PageId page) const {
  if (page.pageNumber < 0 || page.pageNumber >= kBitmapPages) return others_.count(page) != 0;
  auto file = bits_.find(page.fileId);
  if (file == bits_.end()) return false;
  size_t word = static_cast<size_t>(page.pageNumber) / 64;
  return word < file->second.size() && (file->second[word] >> (page.pageNumber % 64)) & 1;
}

}  // namespace orodorev
