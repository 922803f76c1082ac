/*
 * Builds the sample database's storage plan and the records of every table in it. The constructor
 * first records the data and log file rows, then plans the units (system tables first, then each
 * user table with an optional large-value unit, two pages per unit), then encodes the user tables'
 * rows, and only then builds the system tables' rows, which read the units and the user records.
 * All methods share units_, userTables_ and records_, where records are keyed by unit id.
 * writeSystemTables can run again after reportWritten, so that sysallocunits and sysrowsets
 * describe pages a writer filled itself.
 */
#include "tools/SampleCatalog.h"

#include <algorithm>
#include <stdexcept>

#include "tools/ColumnTypes.h"

namespace orodorev::sample {
namespace {

// headerIndexId is 0 or 1 and goes into the unit id; columnCount is what sysschobjs and sysrowsets
// state for the table.
struct SystemTable {
  int32_t id;
  const char* name;
  uint16_t headerIndexId;
  int16_t columnCount;
};

// In the order of their unit ids, which is the order of sysallocunits and sysrowsets.
constexpr SystemTable kSystemTables[] = {
    {kSysRsCols, "sysrscols", 0, 13},        {kSysRowsets, "sysrowsets", 0, 18},
    {kSysAllocUnits, "sysallocunits", 0, 11}, {kSysFiles1, "sysfiles1", 0, 4},
    {kSysSchObjs, "sysschobjs", 1, 12},      {kSysColPars, "syscolpars", 1, 16},
    {kSysScalarTypes, "sysscalartypes", 1, 13}, {kSysIdxStats, "sysidxstats", 1, 11},
    {kSysIsCols, "sysiscols", 1, 8},         {kSysObjValues, "sysobjvalues", 1, 6},
    {kSysClsObjs, "sysclsobjs", 1, 8},
};

constexpr uint16_t kUserUnitIndexId = 256;
constexpr int32_t kFirstUserRowsetNumber = 17;
constexpr int32_t kFirstUserUnitNumber = 84;
constexpr uint64_t kFirstBlobId = 0x00000000A1B20000;
constexpr uint8_t kSchemaClass = 50;
constexpr const char* kSchemaNames[] = {"dbo", "guest", "INFORMATION_SCHEMA", "sys"};  // ids 1 to 4
constexpr int64_t kPagesPerUnit = 2;  // its IAM page and its one page
constexpr int64_t kDataPagesPerUnit = 1;
// 0x08 unique, 0x20 primary key; SQL Server sets 0x01 and 0x02 on its primary key indexes too.
constexpr int32_t kPrimaryKeyIndexStatus = 0x01 | 0x02 | 0x08 | 0x20;
constexpr uint8_t kHeapIndexType = 0;
constexpr uint8_t kClusteredIndexType = 1;
constexpr int32_t kDataFileStatus = 0x02;
constexpr int32_t kLogFileStatus = 0x42;
constexpr const char* kDataFolder = "C:\\Program Files\\Microsoft SQL Server\\MSSQL11.MSSQLSERVER\\MSSQL\\DATA\\";

// A user rowset id built like a unit id with index id 256: number 17 gives (256 << 48) | (17 <<
// 16) = 0x0100000000110000. User units count header object ids from 84, so a user unit's id never
// equals its rowset id.
int64_t userId(int32_t number) {
  return static_cast<int64_t>((static_cast<uint64_t>(kUserUnitIndexId) << 48) | (static_cast<uint64_t>(number) << 16));
}

// Any ntext, text or varchar(max) column gives the table a second, large-value unit.
bool hasLargeValues(const TableDefinition& table) {
  return std::any_of(table.columns.begin(), table.columns.end(), [](const ColumnDefinition& c) {
    return c.type == ColumnType::NText || c.type == ColumnType::Text || c.type == ColumnType::VarCharMax;
  });
}

// The largest value of the identity column over the table's rows, parsed with std::stoi; it starts
// at 0, so a table with no rows, or only values below 0, reports 0.
std::optional<int32_t> identityLastValue(const TableDefinition& table, size_t column) {
  if (!table.columns[column].identity) return std::nullopt;
  int32_t last = 0;
  for (const RowValues& row : table.rows) last = std::max(last, std::stoi(*row[column]));
  return last;
}

struct RecordStats {
  int64_t count = 0;
  int32_t longest = 0;
  int16_t shortest = 0;
};

RecordStats statsOf(const std::vector<Bytes>& records) {
  // shortest starts at INT16_MAX so that std::min can lower it; an empty list gives count, longest
  // and shortest all 0. For records of 20 and 35 bytes the result is count 2, longest 35, shortest
  // 20.
  RecordStats stats{static_cast<int64_t>(records.size()), 0, static_cast<int16_t>(records.empty() ? 0 : INT16_MAX)};
  for (const Bytes& record : records) {
    stats.longest = std::max(stats.longest, static_cast<int32_t>(record.size()));
    stats.shortest = std::min(stats.shortest, static_cast<int16_t>(record.size()));
  }
  return stats;
}

}  // namespace

SampleCatalog::SampleCatalog(const SampleContent& content, int32_t firstPage) : content_(content) {
  files_ = {{kDataFileStatus, 1, content.databaseName, kDataFolder + content.databaseName + ".mdf"},
            {kLogFileStatus, 2, content.databaseName + "_log", kDataFolder + content.databaseName + "_log.ldf"}};
  // Planning must come first: writeUserTables reads the page of each large-value unit, and the
  // system records read every unit.
  planUnits(firstPage);
  // User records must exist before the system tables are written, because rowsetRecords takes its
  // row counts and record lengths from them.
  writeUserTables();
  writeSystemTables();
}

// Each unit takes two consecutive pages, its IAM page first. With firstPage 100 the first system
// unit gets IAM page 100 and page 101, and the next gets 102 and 103. The return value is the
// unit's index in units_.
size_t SampleCatalog::addUnit(UnitPlan unit, int32_t& nextPage) {
  unit.iamPage = nextPage++;
  unit.page = nextPage++;
  units_.push_back(unit);
  return units_.size() - 1;
}

void SampleCatalog::planUnits(int32_t firstPage) {
  int32_t nextPage = firstPage;
  for (const SystemTable& table : kSystemTables) {
    UnitPlan unit;
    unit.ownerObjectId = table.id;
    unit.headerObjectId = table.id;
    unit.headerIndexId = table.headerIndexId;
    // System tables' rowset id equals their unit id.
    unit.rowsetId = unit.unitId();
    addUnit(unit, nextPage);
  }
  int32_t rowsetNumber = kFirstUserRowsetNumber;
  int32_t unitNumber = kFirstUserUnitNumber;
  for (const TableDefinition& table : content_.tables) {
    UnitPlan unit;
    unit.ownerObjectId = table.objectId;
    unit.rowsetId = userId(rowsetNumber++);
    unit.headerObjectId = unitNumber++;
    unit.headerIndexId = kUserUnitIndexId;
    // The unit is copied into units_, so the changes below reuse its owner and rowset id for the
    // large-value unit. The stored table pointer points into content_, which the catalog only
    // references.
    UserTable user{&table, TableLayout(table), addUnit(unit, nextPage), std::nullopt};
    if (hasLargeValues(table)) {
      unit.unitType = kLargeValueData;
      // The large-value unit takes the next header object id. For example, in-row header 84 and
      // large-value header 85 share one rowset id.
      unit.headerObjectId = unitNumber++;
      unit.pageType = kTextMixPage;
      user.largeValueUnit = addUnit(unit, nextPage);
    }
    userTables_.push_back(std::move(user));
  }
}

void SampleCatalog::writeUserTables() {
  for (const UserTable& user : userTables_) {
    const UnitPlan& inRow = units_[user.inRowUnit];
    // Tables without a large-value unit pass page 0 to the store.
    int32_t textPage = user.largeValueUnit ? units_[*user.largeValueUnit].page : 0;
    LargeValueStore largeValues(textPage, kFirstBlobId);
    // operator[] creates an empty record list even for a table without rows, so the later
    // records_.at lookups for it do not throw.
    std::vector<Bytes>& records = records_[inRow.unitId()];
    for (const RowValues& row : user.table->rows) records.push_back(user.layout.encodeRow(row, largeValues));
    // Each table starts its own store at kFirstBlobId. Its records are stored under the
    // large-value unit's id, not the in-row one.
    if (user.largeValueUnit) records_[units_[*user.largeValueUnit].unitId()] = largeValues.records();
  }
}

void SampleCatalog::writeSystemTables() {
  // Each setRecords replaces the table's earlier records, so a second call rewrites them all.
  setRecords(kSysClsObjs, schemaRecords());
  setRecords(kSysSchObjs, objectRecords());
  setRecords(kSysColPars, columnParRecords());
  setRecords(kSysScalarTypes, scalarTypeRecords());
  setRecords(kSysAllocUnits, allocUnitRecords());
  setRecords(kSysRsCols, rowsetColumnRecords());
  setRecords(kSysIdxStats, indexRecords());
  setRecords(kSysIsCols, indexColumnRecords());
  setRecords(kSysObjValues, moduleRecords());
  setRecords(kSysFiles1, fileRecords());
  setRecords(kSysRowsets, rowsetRecords());  // last: it counts the others' records
}

void SampleCatalog::setRecords(int32_t systemTable, std::vector<Bytes> records) {
  records_[systemUnit(systemTable).unitId()] = std::move(records);
}

const UnitPlan& SampleCatalog::systemUnit(int32_t systemTable) const {
  // Returns the first unit whose owner matches; system units come first in units_.
  for (const UnitPlan& unit : units_)
    if (unit.ownerObjectId == systemTable) return unit;
  throw std::logic_error("no unit for system table " + std::to_string(systemTable));
}

std::vector<Bytes> SampleCatalog::schemaRecords() const {
  std::vector<Bytes> records;
  int32_t id = 0;
  // Schema ids run 1 to 4 in the order of kSchemaNames.
  for (const char* name : kSchemaNames) records.push_back(classObjectRecord({kSchemaClass, ++id, name}));
  return records;
}

std::vector<Bytes> SampleCatalog::objectRecords() const {
  std::vector<ObjectRow> rows;
  for (const SystemTable& table : kSystemTables)
    rows.push_back({table.id, table.name, kSysSchema, 0, "S ", 0, table.columnCount});
  for (const TableDefinition& table : content_.tables) {
    rows.push_back({table.objectId, table.name, kDboSchema, 0, "U ", 0, static_cast<int32_t>(table.columns.size())});
    if (!table.heap())
      rows.push_back({table.primaryKey.objectId, table.primaryKey.name, kDboSchema, 0, "PK", table.objectId, 0});
  }
  for (const ModuleDefinition& module : content_.modules)
    rows.push_back({module.objectId, module.name, kDboSchema, 0, module.type, 0, 0});
  // The rows are sorted by object id, so system tables, user tables, keys and modules interleave
  // by id.
  std::sort(rows.begin(), rows.end(), [](const ObjectRow& a, const ObjectRow& b) { return a.id < b.id; });
  std::vector<Bytes> records;
  for (const ObjectRow& row : rows) records.push_back(objectRecord(row));
  return records;
}

std::vector<Bytes> SampleCatalog::columnParRecords() const {
  std::vector<Bytes> records;
  auto add = [&](int32_t objectId, int16_t number, const std::vector<ColumnDefinition>& columns,
                 const TableDefinition* table) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const ColumnDefinition& column = columns[k];
      // Column ids count from 1. Only table columns can carry an identity value; module columns
      // pass nullptr and get none.
      ColumnParRow row{objectId, number, static_cast<int32_t>(k + 1), column.name, storedTypeOf(column),
                       content_.collationId, column.nullable, table ? identityLastValue(*table, k) : std::nullopt};
      records.push_back(columnParRecord(row));
    }
  };
  for (const TableDefinition& table : content_.tables) add(table.objectId, 0, table.columns, &table);
  for (const ModuleDefinition& module : content_.modules)
    add(module.objectId, static_cast<int16_t>(module.number), module.columns, nullptr);
  return records;
}

std::vector<Bytes> SampleCatalog::scalarTypeRecords() const {
  std::vector<Bytes> records;
  for (const SystemScalarType& type : systemScalarTypes())
    records.push_back(scalarTypeRecord(type, content_.collationId));
  return records;
}

std::vector<Bytes> SampleCatalog::allocUnitRecords() const {
  std::vector<Bytes> records;
  for (const UnitPlan& unit : units_) {
    PageAddress page{unit.page, kPrimaryFileId};
    // In-row units have their planned page as root; large-value units have an empty root address.
    PageAddress root = unit.unitType == kInRowData ? page : PageAddress{};
    // Unless a writer reported the unit, it counts its IAM page and its one data page: 2 used and
    // 1 data.
    int64_t used = kPagesPerUnit;
    int64_t data = kDataPagesPerUnit;
    if (unit.written) {
      root = unit.written->rootPage;
      used = unit.written->usedPages;
      data = unit.written->dataPages;
    }
    records.push_back(allocUnitRecord({unit.unitId(), unit.unitType, unit.rowsetId, page, root,
                                       {unit.iamPage, kPrimaryFileId}, used, data}));
  }
  return records;
}

// Returns nullptr for system tables and unknown ids; rowsetRecords relies on this to treat system
// rowsets as clustered and uncompressed.
const TableDefinition* SampleCatalog::userTable(int32_t objectId) const {
  for (const TableDefinition& table : content_.tables)
    if (table.objectId == objectId) return &table;
  return nullptr;
}

int16_t SampleCatalog::columnCountOf(int32_t objectId) const {
  for (const SystemTable& table : kSystemTables)
    if (table.id == objectId) return table.columnCount;
  for (const TableDefinition& table : content_.tables)
    if (table.objectId == objectId) return static_cast<int16_t>(table.columns.size());
  // Ids that are neither system nor user tables report 0 columns.
  return 0;
}

std::vector<Bytes> SampleCatalog::rowsetRecords() const {
  auto inRow = [](const UnitPlan& unit) { return unit.unitType == kInRowData; };
  // One sysrowsets record per in-row unit; large-value units share a user table's rowset and add
  // none.
  auto rowsets = static_cast<int64_t>(std::count_if(units_.begin(), units_.end(), inRow));
  // sysrowsets' own statistics cannot come from records_, which it is writing. They are taken from
  // the length of a record built from an empty row, used as both longest and shortest.
  auto ownLength = static_cast<int32_t>(rowsetRecord({}).size());
  RecordStats own{rowsets, ownLength, static_cast<int16_t>(ownLength)};
  std::vector<Bytes> records;
  for (const UnitPlan& unit : units_) {
    if (!inRow(unit)) continue;
    RecordStats stats = unit.ownerObjectId == kSysRowsets ? own : statsOf(records_.at(unit.unitId()));
    // Reported facts replace the counts taken from the planned records.
    if (unit.written) stats = {unit.written->rowCount, unit.written->longestRecord, unit.written->shortestRecord};
    const TableDefinition* table = userTable(unit.ownerObjectId);
    // The third value is 0 for heaps and 1 for keyed user tables and every system table.
    RowsetRow row{unit.rowsetId, unit.ownerObjectId, table && table->heap() ? 0 : 1, stats.count,
                  columnCountOf(unit.ownerObjectId), stats.longest, stats.shortest};
    if (table) row.compressionLevel = static_cast<uint8_t>(table->compression);
    records.push_back(rowsetRecord(row));
  }
  return records;
}

std::vector<Bytes> SampleCatalog::rowsetColumnRecords() const {
  std::vector<Bytes> records;
  for (const UserTable& user : userTables_) {
    const TableDefinition& table = *user.table;
    for (size_t k = 0; k < table.columns.size(); ++k) {
      const ColumnDefinition& column = table.columns[k];
      const ColumnPlacement& placement = user.layout.placements()[k];
      // Only the primary key column gets key ordinal 1; heaps and all other columns get 0.
      bool key = !table.heap() && static_cast<int>(k + 1) == table.primaryKey.column;
      // Only user tables get rowset column rows here, with offsets and null bits from the table
      // layout; a collation is given only to collated types.
      records.push_back(rowsetColumnRecord({units_[user.inRowUnit].rowsetId, static_cast<int32_t>(k + 1),
                                            rowsetTypeInfo(column),
                                            storedTypeOf(column).collated ? content_.collationId : 0,
                                            static_cast<int16_t>(key ? 1 : 0), column.nullable, placement.leafOffset,
                                            placement.nullBit, placement.bitPosition}));
    }
  }
  return records;
}

std::vector<Bytes> SampleCatalog::indexRecords() const {
  std::vector<Bytes> records;
  for (const UserTable& user : userTables_) {
    const TableDefinition& table = *user.table;
    // lobSpace is 1 when the table has a large-value unit and 0 otherwise.
    int32_t lobSpace = user.largeValueUnit ? 1 : 0;
    int64_t rowset = units_[user.inRowUnit].rowsetId;
    if (table.heap()) {
      // A heap gets index id 0 with no name.
      records.push_back(indexRecord({table.objectId, 0, "", 0, kHeapIndexType, lobSpace, rowset}));
    } else {
      // A keyed table gets clustered index 1, named after its key and carrying the key's status
      // bits.
      records.push_back(indexRecord({table.objectId, 1, table.primaryKey.name, kPrimaryKeyIndexStatus,
                                     kClusteredIndexType, lobSpace, rowset}));
    }
  }
  return records;
}

std::vector<Bytes> SampleCatalog::indexColumnRecords() const {
  std::vector<Bytes> records;
  for (const TableDefinition& table : content_.tables)
    if (!table.heap()) records.push_back(indexColumnRecord({table.objectId, 1, 1, table.primaryKey.column, 1}));
  return records;
}

std::vector<Bytes> SampleCatalog::moduleRecords() const {
  std::vector<Bytes> records;
  for (const ModuleDefinition& module : content_.modules)
    records.push_back(moduleTextRecord(module.objectId, module.number, module.text));
  return records;
}

std::vector<Bytes> SampleCatalog::fileRecords() const {
  std::vector<Bytes> records;
  for (const FileRow& file : files_) records.push_back(fileRecord(file));
  return records;
}

}  // namespace orodorev::sample
