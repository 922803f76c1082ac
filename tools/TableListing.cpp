#include "tools/TableListing.h"

#include "app/ApplicationState.h"
#include "catalog/RecordShapes.h"
#include "rows/CarvedRows.h"
#include "rows/CompressedRecord.h"
#include "storage/RecordCarver.h"

namespace orodorev::tools {

std::unique_ptr<PrimaryRecordPage> buildListingPage(const DatabaseFile& file, PageId id, PreparedTable& table) {
  auto buffer = file.readPage(id);
  if (!buffer) return nullptr;
  TableRecordExpander expander(table.columns);
  setRecordExpander(&expander);
  auto page = std::make_unique<PrimaryRecordPage>(std::move(*buffer), &file);
  setRecordExpander(nullptr);
  return page;
}

Values valuesOf(const Row& row) {
  Values values;
  for (const ColumnDescriptor& column : row)
    if (column.ordinal != kDroppedColumnOrdinal) values.push_back(column.valueText);
  return values;
}

void forEachTable(const DatabaseFile& file, const std::function<void(PreparedTable&)>& visit) {
  Catalog catalog(&file);
  loadCatalog(const_cast<DatabaseFile&>(file), catalog, file.path());
  for (const ObjectRow& object : catalog.objects) {
    if (object.type != "U ") continue;
    PreparedTable table;
    table.name = object.name;
    table.columns = catalog.prepareObjectSchema(object.name, object.type, {});
    table.shapes = recordShapes(catalog.schema, appState().isSql2000);
    table.pages = catalog.schema.dataPages;
    table.rowsetReader = usesRowsetReader(catalog);
    visit(table);
  }
}

std::vector<SlotRow> slotRows(const DatabaseFile& file, PageId id, PreparedTable& table) {
  std::vector<SlotRow> rows;
  auto page = buildListingPage(file, id, table);
  if (!page || page->header().pageType != kDataPageType) return rows;
  size_t count = std::min(page->records().size(), page->slots().size());
  for (size_t i = 0; i < count; ++i) {
    const CPrimaryRecord* record = page->record(i);
    if (!record || (record->ghost && !appState().showDeleted)) continue;
    auto row = readRecordRow(*record, &file, table.columns, table.rowsetReader);
    if (!row) continue;
    rows.push_back({static_cast<int>(i), record->recordType, page->slots()[i], record->cursor, valuesOf(*row)});
  }
  return rows;
}

std::map<std::string, RecoveredRows> listWithCarver(const std::string& path) {
  std::map<std::string, RecoveredRows> tables;
  DatabaseFile file(path, false, nullptr);
  if (!file.opened()) return tables;
  bool showDeleted = appState().showDeleted;
  forEachTable(file, [&](PreparedTable& table) {
    RecoveredRows& rows = tables[table.name];
    for (const PageId& id : table.pages) {
      appState().showDeleted = false;
      for (SlotRow& row : slotRows(file, id, table)) rows.live.push_back(std::move(row.values));
      appState().showDeleted = true;
      for (SlotRow& row : slotRows(file, id, table))
        if (row.recordType == kGhostDataRecordType) rows.ghosts.push_back(std::move(row.values));
      auto page = buildListingPage(file, id, table);
      if (!page) continue;
      auto carved = carvePage(*page, table.shapes);
      for (CarvedRow& row : readCarvedRows(*page, carved, table.shapes, table.columns, table.rowsetReader))
        rows.carved.push_back(valuesOf(row.row));
    }
  });
  appState().showDeleted = showDeleted;
  return tables;
}

}  // namespace orodorev::tools
