/*
 * Defines the six sample tables and produces each row's values from its row number alone. A hash
 * of the row number and a per-table salt drives every choice, so the same number always yields the
 * same values and any row can be rebuilt to compare with what a listing decodes. generatedTables
 * pairs each definition with its fill function, and generatedRow sizes a row to the columns before
 * filling it. displayText turns a stored value into listing text, using the same epochs and scales
 * the fill functions use.
 */
#include "tools/GeneratedTables.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace orodorev::sample {
namespace {

constexpr int32_t kFirstObjectId = 1013578649;
constexpr int32_t kObjectIdStep = 16000057;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kUnitsPerSecond = 10000000;  // datetime2(7)

// Table n takes object id objectId(2n) and its primary key objectId(2n + 1), so ids never collide.
int32_t objectId(int n) { return kFirstObjectId + n * kObjectIdStep; }

// A fixed sequence of add, xor-shift and multiply steps; equal inputs always give equal outputs.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Mixes the row number with the salt before hashing, so two salts give unrelated values for the
// same row.
uint64_t mix(int64_t row, uint64_t salt) { return mix(static_cast<uint64_t>(row) * 0x100000001B3ull ^ salt); }

using std::chrono::sys_days;

sys_days dateOf(int year, int month, int day) {
  return sys_days{std::chrono::year{year} / month / day};
}

// Epochs: datetime numbers count seconds from kDay1900, and datetime2 numbers count 100-nanosecond
// units from kDay0001.
const sys_days kDay1900 = dateOf(1900, 1, 1);
const sys_days kDay0001 = dateOf(1, 1, 1);

// Example: 1900-01-02 is one day after the epoch, giving 86400.
int64_t secondsSince1900(int year, int month, int day) {
  return (dateOf(year, month, day) - kDay1900).count() * kSecondsPerDay;
}

// One day is 86400 * 10000000 = 864000000000 units.
int64_t unitsSince0001(int year, int month, int day) {
  return (dateOf(year, month, day) - kDay0001).count() * kSecondsPerDay * kUnitsPerSecond;
}

// Digits of a number after a prefix, in a buffer that lives as long as the call.
struct Digits {
  std::array<char, 40> buffer{};
  size_t size = 0;

  // Copies the prefix, zero-pads the digits to width, then appends them: Digits("K", 42, 3) gives
  // "K042". A width below the digit count adds no zeros. Prefix and digits together must fit in
  // the 40-byte buffer.
  Digits(std::string_view prefix, uint64_t number, int width = 0) {
    prefix.copy(buffer.data(), prefix.size());
    size = prefix.size();
    std::array<char, 24> digits{};
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    auto count = static_cast<int>(end - digits.data());
    for (int k = count; k < width; ++k) buffer[size++] = '0';
    for (int k = 0; k < count; ++k) buffer[size++] = digits[static_cast<size_t>(k)];
  }
  std::string_view view() const { return {buffer.data(), size}; }
};

constexpr const char* kRegions[] = {"North", "South", "East", "West", "Central", "Northwest", "Southeast",
                                    "Mountain Pacific", "Baltic", "Alpine", "Lowlands", "Coastal"};
constexpr const char* kFirstNames[] = {"Anna", "Jürgen", "Σοφία", "Łukasz", "María", "Olivier", "Ingrid",
                                       "Kenji", "Zoë", "Bartholomew", "Ada", "Søren"};
constexpr const char* kLastNames[] = {"Kowalska", "Großmann", "Παπαδάκη", "Żółć", "García", "Lefèvre",
                                      "Johansson", "Tanaka", "Smith", "Ó Briain", "Lovelace", "Kierkegaard"};
constexpr const char* kCities[] = {"Warszawa", "Köln", "Αθήνα", "Kraków", "Sevilla", "Lyon", "Malmö", "Ōsaka"};
constexpr const char* kWords[] = {"alpha", "record", "page", "extent", "ledger", "quota", "invoice", "shipment",
                                  "north", "balance", "archive", "column", "value", "index", "row", "table"};

// Picks by hash modulo the list length.
template <size_t N>
const char* pick(const char* const (&list)[N], uint64_t hash) {
  return list[hash % N];
}

// Words from the list, separated by spaces, exactly `length` bytes long.
void setWords(GeneratedValue& value, uint64_t seed, size_t length) {
  value.null = false;
  value.text.clear();
  for (uint64_t k = 0; value.text.size() < length; ++k) {
    if (!value.text.empty()) value.text += ' ';
    value.text += pick(kWords, mix(static_cast<int64_t>(k), seed));
  }
  value.text.resize(length);
  if (value.text.back() == ' ') value.text.back() = '.';
}

// id int, account int, created datetime, amount money, code varchar(20) NULL
void fillNarrow(int64_t n, uint64_t salt, GeneratedRow& v) {
  uint64_t h = mix(n, salt);
  v[0].setNumber(n + 1);
  v[1].setNumber(1000 + static_cast<int64_t>(h % 90000));
  v[2].setNumber(secondsSince1900(2015, 1, 1) + n * 37 + static_cast<int64_t>(h % 30));
  v[3].setNumber(static_cast<int64_t>((h >> 20) % 20000000) - 5000000);
  if (n % 11 == 3) {
    v[4].setNull();
  } else {
    uint64_t digits = 1 + n % 10;
    uint64_t limit = 1;
    for (uint64_t k = 0; k < digits; ++k) limit *= 10;
    v[4].setText(Digits("K", (h >> 8) % limit, static_cast<int>(digits)).view());
  }
}

// Different salts keep the heap's and the clustered table's rows apart apart from id.
void fillNarrowHeap(int64_t n, GeneratedRow& v) { fillNarrow(n, 0x4EA9, v); }
void fillNarrowClustered(int64_t n, GeneratedRow& v) { fillNarrow(n, 0xC105, v); }

void setName(GeneratedValue& value, uint64_t h) {
  value.setText(pick(kFirstNames, h));
  value.text += ' ';
  value.text += pick(kLastNames, h >> 8);
}

// Thirty columns of most kinds, every nullable one NULL on its own rhythm.
void fillWide(int64_t n, GeneratedRow& v) {
  uint64_t h = mix(n, 0x51DE);
  uint64_t g = mix(n, 0x7A11);
  auto nullEvery = [&](size_t column, int64_t period) {
    bool isNull = n % period == static_cast<int64_t>(column % static_cast<size_t>(period));
    if (isNull) v[column].setNull();
    return isNull;
  };
  v[0].setNumber(n + 1);
  setName(v[1], h);
  if (!nullEvery(2, 5)) v[2].setText(pick(kCities, h >> 16));
  v[3].setText(Digits("Street ", h % 400 + 1).view());
  v[3].text += ' ';
  v[3].text += pick(kWords, h >> 4);
  v[4].setNumber(static_cast<int64_t>(h % 100000000) - 20000000);
  if (!nullEvery(5, 7)) v[5].setNumber(static_cast<int64_t>(g % 1000000000000ull));
  // All 64 bits of the hash go to guid; uniqueIdentifierBytes derives the 16 bytes from this
  // number.
  v[6].setNumber(static_cast<int64_t>(g));
  // Stays within 3650 days after 2010-01-01.
  v[7].setNumber(unitsSince0001(2010, 1, 1) + static_cast<int64_t>(g % (3650ull * 864000000000ull)));
  v[8].setNumber(static_cast<int64_t>(h >> 3 & 1));
  if (!nullEvery(9, 4)) v[9].setNumber(static_cast<int64_t>(h >> 5 & 1));
  v[10].setNumber(n % 3 == 0 ? 1 : 0);
  v[11].setNumber(secondsSince1900(2000, 1, 1) + static_cast<int64_t>(g % 700000000));
  if (!nullEvery(12, 6)) v[12].setNumber(static_cast<int64_t>((g >> 7) % 2000000000) - 1000000000);
  v[13].setNumber(static_cast<int64_t>(h % 1000));
  if (!nullEvery(14, 3)) setWords(v[14], g, 10 + static_cast<size_t>(g % 50));
  v[15].setText(pick(kCities, g >> 9));
  if (!nullEvery(16, 8)) v[16].setText(Digits("", g % 100000, 5).view());
  if (!nullEvery(17, 9)) v[17].setText(Digits("+48 ", g % 1000000000, 9).view());
  if (!nullEvery(18, 10)) {
    v[18].setText(pick(kWords, g >> 11));
    v[18].text += Digits(".", static_cast<uint64_t>(n)).view();
    v[18].text += "@example.com";
  }
  v[19].setNumber(static_cast<int64_t>(h % 10000));
  if (!nullEvery(20, 11)) v[20].setNumber(static_cast<int64_t>(g % 100));
  // Stays within one day after 1999-12-31.
  if (!nullEvery(21, 12)) v[21].setNumber(unitsSince0001(1999, 12, 31) + static_cast<int64_t>(h % 864000000000ull));
  if (!nullEvery(22, 13)) v[22].setNumber(static_cast<int64_t>(mix(n, 0x2EF)));
  if (!nullEvery(23, 14)) v[23].setText(pick(kWords, h >> 13));
  if (!nullEvery(24, 15)) v[24].setNumber(static_cast<int64_t>(g % 10000));
  v[25].setNumber(n % 2);
  if (!nullEvery(26, 16)) {
    setName(v[26], g);
    // The dash is non-ASCII, so the name's byte length exceeds its character count.
    v[26].text += " – ";
    v[26].text += pick(kCities, g >> 21);
  }
  v[27].setText(pick(kRegions, h >> 17));
  v[28].setNumber(static_cast<int64_t>(g % 1000000) * 100);
  v[29].setNumber(static_cast<int64_t>(n % 7) + 1);
}

// Sizes of the text and ntext values: small roots, a page or less, and values spread
// over several pages.
constexpr size_t kTextSizes[] = {30, 300, 3000, 12000, 40000};
// Picked by n % 3; a text size is picked by n % 5.
constexpr size_t kNTextSizes[] = {20, 1000, 9000};
// varchar(max): in the row up to 2000 bytes, past 8000 on text pages behind an in-row root.
constexpr size_t kMaxSizes[] = {50, 1500, 20000};

// id int, title varchar(40), body text NULL, body_unicode ntext NULL, extra varchar(max) NULL
void fillLargeValues(int64_t n, GeneratedRow& v) {
  uint64_t h = mix(n, 0x10B5);
  v[0].setNumber(n + 1);
  v[1].setText(Digits("Document ", static_cast<uint64_t>(n) + 1).view());
  if (n % 7 == 6) {
    v[2].setNull();
  } else {
    setWords(v[2], h, kTextSizes[n % 5]);
  }
  if (n % 5 == 4) {
    v[3].setNull();
  } else {
    setWords(v[3], h >> 1, kNTextSizes[n % 3]);
    v[3].text.replace(0, 5, "Ωμέγα");  // five characters, ten bytes: the length grows by five
  }
  if (n % 4 == 0) {
    v[4].setNull();
  } else {
    setWords(v[4], h >> 2, kMaxSizes[n % 3]);
  }
}

// id int, account int, created datetime, amount money, code varchar(20) NULL,
// region varchar(20), label nvarchar(31) NULL. No value is zero or empty: row
// compression stores those without bytes, and page compression reads that form as
// the page's anchor value. Labels have odd lengths: their stored form is then the
// compressed one whatever the length.
void fillCompressed(int64_t n, uint64_t salt, GeneratedRow& v) {
  // account starts at 1 and created at a nonzero date plus 61 seconds per row, so neither is zero.
  uint64_t h = mix(n, salt);
  v[0].setNumber(n + 1);
  v[1].setNumber(1 + static_cast<int64_t>(h % 5000));
  v[2].setNumber(secondsSince1900(2020, 6, 1) + n * 61);
  int64_t amount = static_cast<int64_t>((h >> 16) % 2000000) - 1000000;
  // A zero amount becomes 1.
  v[3].setNumber(amount == 0 ? 1 : amount);
  if (n % 13 == 7) {
    v[4].setNull();
  } else if (n % 9 == 0) {
    v[4].setText(Digits("ORDER-", static_cast<uint64_t>(n), 14).view());  // 20 characters, the most it takes
  } else {
    v[4].setText(Digits("ORD-", static_cast<uint64_t>(n), 8).view());
  }
  v[5].setText(pick(kRegions, h >> 40));
  if (n % 10 == 9) {
    v[6].setNull();
  } else {
    // "Item " and five digits make ten characters; " of the week" adds twelve, and '!' makes 11 or
    // 23 characters, both odd.
    v[6].setText(Digits("Item ", h % 100000, 5).view());  // 10 characters
    if (n % 3 == 0) v[6].text += " of the week";
    v[6].text += '!';
  }
}

// Separate salts give the two compressed tables different values.
void fillRowCompressed(int64_t n, GeneratedRow& v) { fillCompressed(n, 0x20CC, v); }
void fillPageCompressed(int64_t n, GeneratedRow& v) { fillCompressed(n, 0x9A6E, v); }

// declaredLength stays 0 for types without a length.
ColumnDefinition column(std::string name, ColumnType type, bool nullable = false, int16_t length = 0) {
  ColumnDefinition definition;
  definition.name = std::move(name);
  definition.type = type;
  definition.nullable = nullable;
  definition.declaredLength = length;
  return definition;
}

ColumnDefinition decimal(std::string name, uint8_t precision, uint8_t scale, bool nullable = false) {
  ColumnDefinition definition = column(std::move(name), ColumnType::Decimal, nullable);
  definition.precision = precision;
  definition.scale = scale;
  return definition;
}

// Tables with a clustered key also get a primary key whose name is "PK_" and the table name.
TableDefinition table(int n, std::string name, std::vector<ColumnDefinition> columns, bool clustered,
                      Compression compression = Compression::None) {
  TableDefinition definition;
  definition.objectId = objectId(2 * n);
  definition.name = std::move(name);
  definition.columns = std::move(columns);
  if (clustered) definition.primaryKey = {objectId(2 * n + 1), "PK_" + definition.name, 1};
  definition.compression = compression;
  return definition;
}

std::vector<ColumnDefinition> narrowColumns() {
  return {column("id", ColumnType::Int), column("account", ColumnType::Int), column("created", ColumnType::DateTime),
          column("amount", ColumnType::Money), column("code", ColumnType::VarChar, true, 20)};
}

std::vector<ColumnDefinition> wideColumns() {
  using T = ColumnType;
  return {column("id", T::Int),
          column("name", T::NVarChar, false, 40),
          column("city", T::NVarChar, true, 30),
          column("street", T::VarChar, false, 50),
          decimal("price", 12, 2),
          decimal("ratio", 18, 6, true),
          column("guid", T::UniqueIdentifier),
          column("stamp", T::DateTime2),
          column("active", T::Bit),
          column("verified", T::Bit, true),
          column("premium", T::Bit),
          column("created", T::DateTime),
          column("balance", T::Money, true),
          column("quantity", T::Int),
          column("note", T::VarChar, true, 60),
          column("country", T::NVarChar, false, 20),
          column("zip", T::VarChar, true, 10),
          column("phone", T::VarChar, true, 20),
          column("email", T::VarChar, true, 40),
          decimal("score", 5, 1),
          column("level", T::Int, true),
          column("updated", T::DateTime2, true),
          column("reference", T::UniqueIdentifier, true),
          column("tag", T::VarChar, true, 15),
          decimal("discount", 4, 2, true),
          column("archived", T::Bit),
          column("comment", T::NVarChar, true, 50),
          column("region", T::VarChar, false, 20),
          column("credit_limit", T::Money),
          column("version", T::Int)};
}

std::vector<ColumnDefinition> largeValueColumns() {
  return {column("id", ColumnType::Int), column("title", ColumnType::VarChar, false, 40),
          column("body", ColumnType::Text, true), column("body_unicode", ColumnType::NText, true),
          column("extra", ColumnType::VarCharMax, true)};
}

std::vector<ColumnDefinition> compressedColumns() {
  std::vector<ColumnDefinition> columns = narrowColumns();
  columns.push_back(column("region", ColumnType::VarChar, false, 20));
  columns.push_back(column("label", ColumnType::NVarChar, true, 31));
  return columns;
}

// Turns a second of the day into hh:mm:ss after the date.
std::string dateAndClock(sys_days day, int64_t seconds) {
  std::chrono::year_month_day date{day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// Example: -5 with scale 4 pads "5" to "00005", inserts the point for "0.0005" and gives
// "-0.0005". The magnitude is negated in unsigned arithmetic, so the most negative value has no
// overflow.
std::string scaledText(int64_t unscaled, int scale) {
  bool negative = unscaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(unscaled) : static_cast<uint64_t>(unscaled);
  std::string digits = std::to_string(magnitude);
  if (scale > 0) {
    if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
  }
  return (negative ? "-" : "") + digits;
}

}  // namespace

const std::vector<GeneratedTable>& generatedTables() {
  // The position of each table sets the n passed to table(), and so its object ids.
  static const std::vector<GeneratedTable> tables = {
      {TableKind::NarrowHeap, "heap", table(0, "NarrowHeap", narrowColumns(), false), fillNarrowHeap},
      {TableKind::NarrowClustered, "clustered", table(1, "NarrowClustered", narrowColumns(), true),
       fillNarrowClustered},
      {TableKind::Wide, "wide", table(2, "Wide", wideColumns(), true), fillWide},
      {TableKind::LargeValues, "lob", table(3, "Documents", largeValueColumns(), true), fillLargeValues},
      {TableKind::RowCompressed, "row", table(4, "RowCompressed", compressedColumns(), true, Compression::Row),
       fillRowCompressed},
      {TableKind::PageCompressed, "page", table(5, "PageCompressed", compressedColumns(), true, Compression::Page),
       fillPageCompressed},
  };
  return tables;
}

// Matches the mix name, the plain table name or the name with "dbo." in front; null when none
// match.
const GeneratedTable* findGeneratedTable(std::string_view name) {
  for (const GeneratedTable& table : generatedTables())
    if (name == table.mixName || name == table.definition.name || name == "dbo." + table.definition.name)
      return &table;
  return nullptr;
}

GeneratedRow generatedRow(const GeneratedTable& table, int64_t row) {
  GeneratedRow values(table.definition.columns.size());
  table.fill(row, values);
  return values;
}

// Each byte is taken from one of two salted hashes, lowest byte first: bytes 0 to 7 from the
// first, 8 to 15 from the second.
void uniqueIdentifierBytes(int64_t seed, uint8_t* out) {
  uint64_t halves[2] = {mix(seed, 0x6D1D), mix(seed, 0x6D1E)};
  for (int k = 0; k < 16; ++k) out[k] = static_cast<uint8_t>(halves[k / 8] >> (8 * (k % 8)));
}

std::string displayText(const ColumnDefinition& column, const GeneratedValue& value) {
  if (value.null) return "NULL";
  switch (column.type) {
    case ColumnType::Int: return std::to_string(value.number);
    case ColumnType::Bit: return value.number ? "True" : "False";
    case ColumnType::Money: return scaledText(value.number, 4);
    case ColumnType::Decimal: return scaledText(value.number, column.scale);
    case ColumnType::DateTime:
      // Example: 2 * 86400 + 3661 gives 1900-01-03 01:01:01.
      return dateAndClock(kDay1900 + std::chrono::days{value.number / kSecondsPerDay}, value.number % kSecondsPerDay);
    case ColumnType::DateTime2: {
      int64_t unitsPerDay = kSecondsPerDay * kUnitsPerSecond;
      sys_days days = kDay0001 + std::chrono::days{value.number / unitsPerDay};
      int64_t units = value.number % unitsPerDay;
      std::string fraction = std::to_string(units % kUnitsPerSecond);
      // The fraction is zero-padded to seven digits: 5 units give ".0000005".
      fraction.insert(0, 7 - fraction.size(), '0');
      return dateAndClock(days, units / kUnitsPerSecond) + "." + fraction;
    }
    case ColumnType::UniqueIdentifier: {
      uint8_t bytes[16];
      uniqueIdentifierBytes(value.number, bytes);
      // The first three groups show their bytes in reverse, the rest in stored order, as GUID text
      // is written.
      static constexpr int kShownOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      std::string text;
      for (int k = 0; k < 16; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) text += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", bytes[kShownOrder[k]]);
        text += hex;
      }
      return text;
    }
    case ColumnType::NVarChar:
    case ColumnType::VarChar:
    case ColumnType::NText:
    case ColumnType::Text:
    case ColumnType::VarCharMax: return value.text;
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace orodorev::sample
