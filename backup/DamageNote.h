#pragma once
// What a backup reader could not read, and what it cost.

#include <cstdint>
#include <string>

namespace orodorev::backup {

struct DamageNote {
  std::string path;
  int64_t offset = 0;  // in the file; for a compressed file, of the record or block concerned
  std::string what;
  int64_t pagesLost = 0;  // an upper bound where the damage hid how many pages the bytes held
};

}  // namespace orodorev::backup
