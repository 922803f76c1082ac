// The catalog load over a set of system pages: boot page, file list, every system
// table, and the schema of each object it finds.
//
// Input: u8 options | page set

#include "catalog/Catalog.h"
#include "fuzz/FuzzInput.h"
#include "storage/DatabaseFile.h"

using namespace orodorev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::applyOptions(fuzz::decodeOptions(input.u8()));
  auto positions = fuzz::memoryFile().assign(input.rest());
  if (positions.empty()) return 0;
  DatabaseFile file(fuzz::memoryFile().path(), false, nullptr);
  if (!file.opened()) return 0;
  Catalog catalog(&file);
  loadCatalog(file, catalog, fuzz::memoryFile().path());
  size_t columns = 0;
  for (size_t k = 0; k < catalog.objects.size() && k < 8; ++k) {
    const ObjectRow object = catalog.objects[k];
    columns += catalog.prepareObjectSchema(object.name, object.type, {}).size();
  }
  return columns == SIZE_MAX ? 1 : 0;
}
