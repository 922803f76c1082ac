#pragma once
// Turns the records of one data page into rows of value texts, one per column
// descriptor, each filled from one record.

#include <memory>
#include <optional>
#include <vector>

#include "catalog/Catalog.h"
#include "storage/DatabaseFile.h"
#include "storage/RecordPage.h"

namespace orodorev {

// How the record behind a row was found on its page.
enum class RowOrigin : uint8_t {
  Live,    // listed by the slot array
  Ghost,   // listed by the slot array, deleted and not yet cleaned up
  Carved,  // no longer listed by the slot array; found in the page's bytes
  Stale,   // on a page the table's chain and allocation pages no longer hold
  Truncated,  // on a page of a table whose catalog entry holds no page any more
};

// "live", "ghost", "carved", "stale", "truncated".
const char* rowOriginText(RowOrigin origin);

// What a value its type cannot hold shows in place of a made-up value.
inline constexpr const char* kUnreadableText = "<UNREADABLE>";

// One value of a row: what the working descriptor held when the row was taken. The
// ordinal tells a dropped column (kDroppedColumnOrdinal) from a shown one.
struct RowValue {
  std::string valueText;
  bool valueIsNull = false;
  bool unreadable = false;  // the stored bytes hold no value of the column's type
  int32_t ordinal = 0;
};

// A row holds only its values: the descriptors stay with the reader, so a row costs one
// small block and the value texts, not a copy of every column's names and types.
struct Row : std::vector<RowValue> {
  Row() = default;
  // Takes the value texts out of the working descriptors: the readers set every column
  // but the dropped ones anew for each record.
  static Row takeValues(std::vector<ColumnDescriptor>& columns);
  RowOrigin origin = RowOrigin::Live;
  // What the page the row was read from failed, or a page read for it (0: they passed
  // their checks): a row of a failing page is shown, but as damaged.
  PageFaults pageFaults = 0;
  // Where a walk made its rows into text: the row's line in its page's text.
  size_t lineBegin = 0;
  size_t lineEnd = 0;
};

// How far a row can be trusted, as its _state column says: "damaged" for a row of a
// page that failed its checks, else how its record was found.
const char* rowStateText(const Row& row);
// "page 1:245 failed its checks: checksum mismatch", for a damaged row's note; the page is
// the one the row was read from.
std::string rowDamageNote(PageId page, PageFaults faults);

// Tables whose catalog lists rowset columns are read with their physical layout (the
// rowset reader); SQL 2000 catalogs by the column offsets of syscolumns (the legacy reader).
bool usesRowsetReader(const Catalog& catalog);

// A page of a table built for its rows, compressed records expanded with the
// descriptors' help; nothing when the page cannot be read. Its records point into the
// page and live only as long as it.
std::unique_ptr<PrimaryRecordPage> buildTablePage(const DatabaseFile& file, PageId page,
                                                  const std::vector<ColumnDescriptor>& columns,
                                                  DeletedRecordScan scan = DeletedRecordScan::ByOptions);

// The rows of one data page of a table. The descriptors are the working row and may
// be changed (the legacy reader replaces an ordinal beyond a record by its column id).
std::vector<Row> readDataPageRows(const DatabaseFile& file, PageId page, std::vector<ColumnDescriptor>& columns,
                                  bool rowsetReader);

// The records of the page's own slot array whose entry in `refused` is true are left out.
std::vector<Row> readRowsetRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns,
                                const std::vector<bool>& refused = {});

// The row of one record, read as a page's records are; nothing when the record is an
// error or index record.
std::optional<Row> readRecordRow(const CPrimaryRecord& record, const DatabaseFile* file,
                                 std::vector<ColumnDescriptor>& columns, bool rowsetReader);
std::vector<Row> readLegacyRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns,
                                const std::vector<bool>& refused = {});

// Records of the page's own slot array that give no row though they are neither
// refused nor deleted records left out: slots pointing outside the page, records the
// record parser cannot read.
int32_t unreadRecords(const PrimaryRecordPage& page, const std::vector<bool>& refused);

// The module-text readers read sysobjvalues (syscomments) rows for definitions.
std::vector<Row> readModuleRowsetRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns);
std::vector<Row> readModuleLegacyRows(const PrimaryRecordPage& page, std::vector<ColumnDescriptor>& columns);

// Varbinary and CLR values carry "0x" exactly once.
void applyBinaryPrefix(int32_t kind, std::string& text);

}  // namespace orodorev
