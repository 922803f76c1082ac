// The whole path of a small database file: open and map it, load the catalog, build
// the object tree, read the module values, then list the first rows of every table
// and show every definition (up to eight objects, the user tables first).
//
// Input: u8 options | page set

#include <algorithm>

#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "app/HeadlessTree.h"
#include "browser/Definition.h"
#include "browser/RecordBrowser.h"
#include "fuzz/FuzzInput.h"
#include "rows/ModuleValues.h"
#include "run/ObjectTree.h"
#include "storage/DatabaseFile.h"

using namespace orodorev;

namespace {

constexpr size_t kMaxListedObjects = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input({data, size});
  fuzz::ReadOptions options = fuzz::decodeOptions(input.u8());
  fuzz::applyOptions(options);
  auto positions = fuzz::memoryFile().assign(input.rest());
  if (positions.empty()) return 0;

  HeadlessFrame frame;
  frame.setRecording(false);
  DatabaseFile file(fuzz::memoryFile().path(), options.advanced, &frame);
  if (!file.opened()) return 0;
  Catalog catalog(&file);
  loadCatalog(file, catalog, fuzz::memoryFile().path());
  if (catalog.objects.empty()) return 0;

  std::vector<ModuleValue> moduleValues;
  HeadlessTree tree;
  ObjectTree objectTree(tree);
  objectTree.build(file.databaseName, catalog, frame, catalogSchemaPreparer(moduleValues));
  readModuleValues(file, catalog, frame, moduleValues);

  HeadlessRecordsView view;
  RecordBrowser browser(file, catalog, frame, view);
  browser.setDecodeWorkers(0);  // the parsers are fuzzed here; the decode threads have tests of their own
  Definitions definitions(file, catalog, frame);
  std::vector<ObjectRow> objects = catalog.objects;
  std::stable_partition(objects.begin(), objects.end(), [](const ObjectRow& object) { return object.type == "U "; });
  objects.resize(std::min(kMaxListedObjects, objects.size()));
  size_t shown = 0;
  for (const ObjectRow& object : objects) {
    if (object.type == "U " || object.type == "S ") {
      browser.listTable(object.name, object.type, options.advanced);
      if (view.nextEnabled) browser.nextPage();
      shown += view.items.size();
    } else {
      shown += definitionOf(catalog, definitions, object.name).value_or("").size();
    }
  }
  return shown == SIZE_MAX ? 1 : 0;
}
