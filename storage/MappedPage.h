#pragma once
// One entry of a page-to-object map: where a page lies and what kind it is. Kept
// naturally aligned (12 bytes): a packed entry saves two bytes a page but makes every
// reference to a field misaligned.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace orodorev {

struct MappedPage {
  int16_t fileId = 0;
  int16_t indexId = 0;     // from the page header; tells apart units that share an object id
  int32_t pageNumber = 0;  // position in its file, not the number in the page header
  int32_t pageType = 0;
};
static_assert(sizeof(MappedPage) == 12);

// Object id from the page headers -> that object's pages in file order.
using PageMap = std::map<int32_t, std::vector<MappedPage>>;

// Object id -> how many of its entries a map held at some point.
using PageMapSizes = std::map<int32_t, size_t>;

inline PageMapSizes sizesOf(const PageMap& map) {
  PageMapSizes sizes;
  for (const auto& [objectId, pages] : map) sizes.emplace_hint(sizes.end(), objectId, pages.size());
  return sizes;
}

// What the mapping pass takes from a page read at a position: the owner named in its
// header and the entry it records.
struct PageOwnership {
  int32_t objectId = 0;
  MappedPage entry;
};
PageOwnership pageOwnership(const uint8_t* page, int32_t position);

// Whether the mapping pass puts an owner's pages into the system page map.
bool isSystemPageOwner(int32_t objectId);

}  // namespace orodorev
