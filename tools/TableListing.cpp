/*
 * Reads a database file's user tables back through the application's catalog, page readers and
 * records browser, and reduces each row to its value texts. forEachTable and slotRows work page by
 * page. listTables drives the browser through every list page and sorts rows by how they were
 * found, with the global deleted-record options set for the run.
 */
#include "tools/TableListing.h"

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "catalog/RecordShapes.h"

namespace orodorev::tools {

Values valuesOf(const Row& row) {
  Values values;
  for (const RowValue& column : row)
    if (column.ordinal != kDroppedColumnOrdinal) values.push_back(column.valueText);
  return values;
}

void forEachTable(const DatabaseFile& file, const std::function<void(PreparedTable&)>& visit) {
  Catalog catalog(&file);
  loadCatalog(const_cast<DatabaseFile&>(file), catalog, file.path());
  for (const ObjectRow& object : catalog.objects) {
    // Type codes are char(2), so a user table's code is "U " with a trailing blank.
    if (object.type != "U ") continue;
    PreparedTable table;
    table.name = object.name;
    table.columns = catalog.prepareObjectSchema(object.name, object.type, {});
    table.shapes = recordShapes(catalog.schema, appState().isSql2000);
    // The pages the default listing reads: a page only the page map still gives the
    // table holds rows deleted before, never live ones.
    HeadlessFrame frame;
    frame.setRecording(false);
    table.pages = TablePageFinder(file, catalog, frame).find(false).pages;
    table.rowsetReader = usesRowsetReader(catalog);
    visit(table);
  }
}

std::vector<SlotRow> slotRows(const DatabaseFile& file, PageId id, PreparedTable& table) {
  std::vector<SlotRow> rows;
  auto page = buildTablePage(file, id, table.columns);
  if (!page || page->header().pageType != kDataPageType) return rows;
  // Taking the smaller count keeps page->slots()[i] in range when the record and slot counts
  // differ.
  size_t count = std::min(page->records().size(), page->slots().size());
  for (size_t i = 0; i < count; ++i) {
    const CPrimaryRecord* record = page->record(i);
    // Ghost records are skipped unless showDeleted is on, and so are rows the reader cannot
    // decode.
    if (!record || (record->ghost && !appState().showDeleted)) continue;
    auto row = readRecordRow(*record, &file, table.columns, table.rowsetReader);
    if (!row) continue;
    // The slot array entry goes in as the offset and the record's cursor as the length.
    rows.push_back({static_cast<int>(i), record->recordType, page->slots()[i], record->cursor, valuesOf(*row)});
  }
  return rows;
}

std::map<std::string, RecoveredRows> listTables(const DatabaseFile& file, Catalog& catalog, bool deletedOptions) {
  std::map<std::string, RecoveredRows> tables;
  bool showDeleted = appState().showDeleted;
  bool showAdvancedDeleted = appState().showAdvancedDeleted;
  // Both options take deletedOptions for the run, and the saved values are put back once every
  // table is listed.
  appState().showDeleted = appState().showAdvancedDeleted = deletedOptions;
  HeadlessFrame frame;
  frame.setRecording(false);
  HeadlessRecordsView view;
  RecordBrowser browser(file, catalog, frame, view);
  browser.setLargeValuesInFull(true);
  auto take = [&](RecoveredRows& rows) {
    const std::vector<ListedRow>& listed = browser.listedRows();
    // Pairs view.items with listedRows by index, stopping at the shorter list; stale and truncated
    // rows both count as former.
    for (size_t k = 0; k < view.items.size() && k < listed.size(); ++k) {
      switch (listed[k].origin) {
        case RowOrigin::Live: rows.live.push_back(view.items[k]); break;
        case RowOrigin::Ghost: rows.ghosts.push_back(view.items[k]); break;
        case RowOrigin::Carved: rows.carved.push_back(view.items[k]); break;
        case RowOrigin::Stale:
        case RowOrigin::Truncated: rows.former.push_back(view.items[k]); break;
      }
    }
  };
  // Walks a copy of catalog.objects, so the loop does not depend on that list staying unchanged
  // while the browser, which holds the catalog, lists tables.
  std::vector<ObjectRow> objects = catalog.objects;
  for (const ObjectRow& object : objects) {
    if (object.type != "U ") continue;
    RecoveredRows& rows = tables[object.name];
    browser.listTable(object.name, object.type, false);
    take(rows);
    // Follows the view's next-page control until it is disabled, collecting every list page.
    while (view.nextEnabled) {
      browser.nextPage();
      take(rows);
    }
  }
  appState().showDeleted = showDeleted;
  appState().showAdvancedDeleted = showAdvancedDeleted;
  return tables;
}

std::map<std::string, RecoveredRows> listWithCarver(const std::string& path) {
  DatabaseFile file(path, false, nullptr);
  // A file that does not open yields an empty map.
  if (!file.opened()) return {};
  Catalog catalog(&file);
  loadCatalog(file, catalog, file.path());
  return listTables(file, catalog, true);
}

}  // namespace orodorev::tools
