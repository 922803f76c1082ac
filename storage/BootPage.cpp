/*
 * Reads a database's boot page for its name, format version and collation, and puts the version
 * text and collation into the shared application state. readDatabaseName works out how far the
 * file's pages are shifted, reads the boot page at its raw position and builds a CBootPage from
 * it. Where no boot page can be read, the page source's own facts are used instead. When automatic
 * collation is off, the manually chosen collation wins.
 */
#include "storage/BootPage.h"

#include "app/ApplicationState.h"
#include "app/Text.h"
#include "storage/ByteOrder.h"
#include "storage/ByteView.h"
#include "storage/DatabaseFile.h"

namespace orodorev {
namespace {

constexpr int kVersionOffset = 100;
constexpr int kNameOffset = 148;
constexpr int kNameUnits = 128;
constexpr int kCollationOffset = 488;
constexpr int32_t kAllocationUnitsObject = 7;
constexpr int32_t kColumnsObject = 41;

struct VersionRange {
  uint16_t first;
  uint16_t last;
  const char* text;
};

// Pre-release builds number their files between two releases; such a file is named
// after the release it leads to (a 2016 preview writes 851, 2016 itself 852).
constexpr VersionRange kVersions[] = {
    {408, 408, " SQL Server 6.5"},
    {409, 515, " SQL Server 7.0"},
    {516, 539, " SQL Server 2000"},
    {540, 611, " SQL Server 2005"},
    {612, 612, " SQL Server 2005 SP2+ with VarDecimal enabled"},
    {613, 655, " SQL Server 2008"},
    {656, 661, " SQL Server 2008 R2"},
    {662, 683, " SQL Server 2012"},
    {684, 684, " SQL Server 2012 CTP1"},
    {685, 706, " SQL Server 2012"},
    {707, 782, " SQL Server 2014"},
    {783, 852, " SQL Server 2016"},
    {853, 869, " SQL Server 2017"},
    {870, 904, " SQL Server 2019"},
    {905, 957, " SQL Server 2022"},
    {958, 998, " SQL Server 2025"},
};

// With automatic collation off, the stored id is ignored. Otherwise the stored id is tried whole,
// then by its low 16 bits, so a stored 0x00010034 missing from the table is retried as 0x0034.
// foundKey holds the key tried last, even when nothing matched.
const CollationEntry* lookUpCollation(int32_t storedId, int64_t& foundKey) {
  const CollationTable& table = appState().collations;
  ApplicationState& state = appState();
  if (!state.autoCollation) {
    foundKey = state.manualCollationId;
    return findCollation(table, foundKey);
  }
  foundKey = storedId;
  if (const CollationEntry* entry = findCollation(table, foundKey)) return entry;
  foundKey = static_cast<uint16_t>(storedId);
  return findCollation(table, foundKey);
}

// The name field is nchar(128) filled up with 0x20 bytes, so its padding units read
// as U+2020 (or U+0020). A name may itself hold blanks: only the padding at its end
// is removed.
std::string decodeName(const uint8_t* field) {
  // Counts units up to the first zero unit or all 128, then trims padding from the end: "ab"
  // followed by 126 units of 0x2020 ends with units at 2.
  size_t units = 0;
  while (units < kNameUnits && readU16(field + 2 * units) != 0) ++units;
  while (units > 0) {
    uint16_t last = readU16(field + 2 * (units - 1));
    if (last != 0x2020 && last != 0x0020) break;
    --units;
  }
  return utf16leToUtf8(field, units);
}

// A copy of a database that lacks its boot page may still say what it is a copy of.
void takeSourceFacts(DatabaseFile& file) {
  if (!file.pageSource()) return;
  PageSource::Facts facts = file.pageSource()->facts();
  file.databaseName = facts.databaseName;
  // A version of 0 leaves the version text as it was.
  if (facts.databaseVersion != 0) appState().databaseVersionText = versionText(facts.databaseVersion);
}

}  // namespace

std::string versionText(uint16_t version) {
  // The first range whose bounds include the version names it: 852 falls in 783–852, and 999 falls
  // in none.
  for (const VersionRange& range : kVersions)
    if (version >= range.first && version <= range.last) return range.text;
  return "Unknown SQL Version";
}

CBootPage::CBootPage(const uint8_t* page) {
  ByteView view(page, kPageSize);
  version = view.u16(kVersionOffset);
  appState().databaseVersionText = versionText(version);
  databaseName = decodeName(page + kNameOffset);

  ApplicationState& state = appState();
  storedCollationId = view.i32(kCollationOffset);
  // collationId is set only under automatic detection. If the lookup finds nothing, the shared
  // collation state keeps what it held.
  if (state.autoCollation) collationId = storedCollationId;
  int64_t key = 0;
  if (const CollationEntry* entry = lookUpCollation(storedCollationId, key)) {
    state.currentCollationId = key;
    state.collationFound = true;
    state.currentCodePage = entry->codePage;
    state.collationName = entry->name;
  }
}

std::optional<CBootPage> readDatabaseName(DatabaseFile& file) {
  file.databaseName.clear();
  const std::vector<MappedPage>* pages = nullptr;
  for (int32_t objectId : {kAllocationUnitsObject, kColumnsObject}) {
    auto it = file.systemPageMap.find(objectId);
    if (it != file.systemPageMap.end() && !it->second.empty()) {
      pages = &it->second;
      break;
    }
  }
  // The first mapped page of the allocation units object, or else of the columns object, names in
  // its header the page it claims to be. Its distance from where it was found is the file's shift:
  // found at position 20 and naming itself 22 gives 2, and the boot page is read at
  // kBootPageNumber minus 2.
  int64_t displacement = 0;
  if (pages) {
    const MappedPage& first = pages->front();
    if (auto header = file.loadPageHeader({first.fileId, first.pageNumber}))
      displacement = static_cast<int64_t>(header->thisPage.pageNumber) - first.pageNumber;
  }
  int64_t bootPosition = kBootPageNumber - displacement;
  std::optional<PageBuffer> buffer;
  // readRawPage works on raw positions, so the shift is applied here.
  if (bootPosition > 0 && bootPosition < file.pageCount()) buffer = file.readRawPage(bootPosition);
  if (!buffer) {
    takeSourceFacts(file);
    return std::nullopt;
  }
  CBootPage boot(buffer->data());
  file.databaseName = boot.databaseName;
  return boot;
}

}  // namespace orodorev
