// A SQL Server 2000 file written page by page: sysobjects, syscolumns and systypes
// describe a table whose rows hold empty strings, NULLs and images.

#include <gtest/gtest.h>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "rows/LargeObjectPage.h"
#include "rows/RowReader.h"
#include "storage/DatabaseFile.h"
#include "tests/TestFiles.h"
#include "tools/LegacyCatalogRows.h"
#include "tools/PageFile.h"
#include "tools/RecordBuilder.h"

namespace orodorev {
namespace {

using sample::Bytes;
using sample::ByteWriter;
using sample::DataRecordBuilder;
using sample::LegacyColumnRow;
using sample::StoredType;
using sample::VarValue;

constexpr uint16_t kVersion2000 = 539;
constexpr int32_t kCollation = 53267;
constexpr int32_t kTableId = 1186103266;
constexpr int32_t kKeyId = 1202103323;
constexpr int16_t kPhoneType = 257;
constexpr uint16_t kTextIndexId = 255;

const StoredType kInt{56, 4, 10, 0, false};
const StoredType kBit{104, 1, 1, 0, false};
const StoredType kImage{34, 16, 0, 0, false};
const StoredType kVarchar30{167, 30, 0, 0, true};
const StoredType kChar12{175, 12, 0, 0, true};

// Blob ids of the three images: a value, a root standing for NULL, and an empty value.
constexpr uint64_t kPhotoBlob = 0x0000000001370000;
constexpr uint64_t kNullBlob = 0x0000000001380000;
constexpr uint64_t kEmptyBlob = 0x0000000001390000;

VarValue text(const std::string& value) { return VarValue{Bytes(value.begin(), value.end()), false}; }

// Text record payload: u64 blob id | u16 structure type | body.
Bytes largeValueRecord(uint64_t blobId, uint16_t type, const Bytes& body) {
  return sample::textRecord(ByteWriter().u64(blobId).u16(type).bytes(body).data());
}

Bytes smallRoot(uint64_t blobId, const Bytes& data) {
  return largeValueRecord(blobId, 0, ByteWriter().u16(static_cast<uint16_t>(data.size())).u32(0).bytes(data).data());
}

// A text pointer: u64 blob id (the timestamp) | u32 page | u16 file | u16 slot.
VarValue textPointer(uint64_t blobId, int32_t page, uint16_t slot) {
  return VarValue{ByteWriter().u64(blobId).i32(page).i16(1).u16(slot).data(), true};
}

class LegacyCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetApplicationState();
    write();
  }
  void TearDown() override { resetApplicationState(); }

  // dbo.Members: Id int NOT NULL | Name varchar(30) NOT NULL | Street varchar(30) NOT NULL |
  // Flat int NULL | Phone phone NULL (a user type of char(12)) | Active bit NOT NULL |
  // Note varchar(30) NULL | Photo image NULL. Fixed part: Id 4, Flat 8, Phone 12, Active 24.
  void write() {
    // The file header carries kVersion2000 and kCollation, and loading it must set
    // appState().isSql2000. Pages are numbered in the order they are added, so the text page's
    // number is read before it is added.
    sample::PageFile file({"dane", kVersion2000, kCollation});
    int32_t textPage = file.nextPageNumber();
    // Slot order on this text page is photo, NULL root, empty root; the textPointer calls below
    // name slots 0, 1 and 2, so both lists must change together.
    file.addPage(sample::kTextMixPage, kTableId, kTextIndexId,
                 {smallRoot(kPhotoBlob, {1, 2, 3}), largeValueRecord(kNullBlob, kNullRootType, Bytes(74, 0)),
                  smallRoot(kEmptyBlob, {})});
    // Builds the fixed part in column order: Id 4 bytes, Flat 4, Phone 12, Active 1. Starting
    // after a 4-byte header, Id sits at 4, Flat at 8, Phone at 12 and Active at 24, which are the
    // offsets given to syscolumns below.
    auto fixed = [](int32_t id, std::optional<int32_t> flat, std::optional<std::string> phone, bool active) {
      ByteWriter out;
      // A NULL Flat still takes its 4 bytes, written as 0, so only the null bitmap can tell it
      // apart from a stored zero.
      out.i32(id).i32(flat.value_or(0));
      std::string padded = phone.value_or("");
      // Phone is space-padded to its char(12) width, so "555-0100" is read back with four trailing
      // spaces.
      padded.resize(12, ' ');
      out.bytes(Bytes(padded.begin(), padded.end())).u8(active ? 1 : 0);
      return out.data();
    };
    Bytes anna = DataRecordBuilder(fixed(1, 5, "555-0100", true), 8)
                     .addVar(text("Anna")).addVar(text("Main")).addVar(text("hi"))
                     .addVar(textPointer(kPhotoBlob, textPage, 0)).build();
    // setNull takes the 1-based column ids, so 4, 5 and 7 are Flat, Phone and Note. Bob's empty
    // Street stays a value, and his Photo is not marked NULL here; it reads as NULL only through
    // the root it points to.
    Bytes bob = DataRecordBuilder(fixed(2, std::nullopt, std::nullopt, false), 8)
                    .setNull(4).setNull(5).setNull(7)
                    .addVar(text("Bob")).addVar(text("")).addVar(std::nullopt)
                    .addVar(textPointer(kNullBlob, textPage, 1)).build();
    // Cy's Note is an empty string with no null bit, and his Photo points at the zero-length root.
    // Both must come back as values ("" and "0x"), not NULL.
    Bytes cy = DataRecordBuilder(fixed(3, 7, std::nullopt, true), 8)
                   .setNull(5)
                   .addVar(text("Cy")).addVar(text("Elm")).addVar(text(""))
                   .addVar(textPointer(kEmptyBlob, textPage, 2)).build();
    // The page number is kept so rows() can read this page directly as {1, dataPage_}.
    dataPage_ = file.addPage(sample::kDataPage, kTableId, 0, {anna, bob, cy});

    file.addPage(sample::kDataPage, sample::kLegacySysObjects, 0,
                 {sample::legacyObjectRecord({kTableId, "Members", "U "}),
                  sample::legacyObjectRecord({kKeyId, "PK_Members", "PK", 1, kTableId})});
    // The stored user type defaults to the system type id. Only Phone passes kPhoneType, which is
    // how its schema text becomes "phone(12)" rather than "char(12)". Collation is written only
    // for collated types.
    auto column = [](int16_t id, const std::string& name, StoredType type, bool nullable, int16_t offset,
                     int16_t userType = 0) {
      int16_t storedUserType = userType ? userType : static_cast<int16_t>(type.systemType);
      LegacyColumnRow row{kTableId, id, name, type, storedUserType, nullable, offset, 0,
                          type.collated ? kCollation : 0};
      return sample::legacyColumnRecord(row);
    };
    file.addPage(sample::kDataPage, sample::kLegacySysColumns, 0,
                 {column(1, "Id", kInt, false, 4), column(2, "Name", kVarchar30, false, -1),
                  column(3, "Street", kVarchar30, false, -2), column(4, "Flat", kInt, true, 8),
                  column(5, "Phone", kChar12, true, 12, kPhoneType), column(6, "Active", kBit, false, 24),
                  column(7, "Note", kVarchar30, true, -3), column(8, "Photo", kImage, true, -4)});
    auto type = [](const std::string& name, StoredType stored, int16_t userType) {
      return sample::legacyTypeRecord({name, stored, userType, stored.collated ? kCollation : 0});
    };
    // Each column's user type must have a row here, or the schema cannot name it. The base varchar
    // and char rows use length 8000, while the column rows carry their own 30 and 12.
    file.addPage(sample::kDataPage, sample::kLegacySysTypes, 0,
                 {type("image", kImage, 34), type("int", kInt, 56), type("bit", kBit, 104),
                  type("varchar", {167, 8000, 0, 0, true}, 167), type("char", {175, 8000, 0, 0, true}, 175),
                  type("phone", kChar12, kPhoneType)});
    path_ = dir_.write("legacy.mdf", file.bytes());
  }

  void load() {
    // The frame is passed by address and must outlive file_; member order keeps frame_ declared
    // before file_.
    file_ = std::make_unique<DatabaseFile>(path_, false, &frame_);
    ASSERT_TRUE(file_->opened());
    catalog_ = std::make_unique<Catalog>(file_.get());
    loadCatalog(*file_, *catalog_, path_);
  }

  std::vector<std::vector<std::string>> rows(std::vector<ColumnDescriptor> columns) {
    std::vector<std::vector<std::string>> texts;
    // Reads the data page directly, not through an object scan. Each row is turned into text, and
    // NULL becomes "<NULL>" so an empty string stays distinct from NULL.
    for (const Row& row : readDataPageRows(*file_, {1, dataPage_}, columns, usesRowsetReader(*catalog_))) {
      std::vector<std::string> values;
      for (const RowValue& d : row) values.push_back(d.valueIsNull ? "<NULL>" : d.valueText);
      texts.push_back(values);
    }
    return texts;
  }

  test::TempDir dir_;
  HeadlessFrame frame_;
  std::string path_;
  int32_t dataPage_ = 0;
  std::unique_ptr<DatabaseFile> file_;
  std::unique_ptr<Catalog> catalog_;
};

// Members gets schemaId 1 even though no owner is written in its sysobjects row. The key row's
// fifth field ties it to the table through parentId.
TEST_F(LegacyCatalogTest, ObjectsCarryTheirOwnerAsSchema) {
  load();
  EXPECT_TRUE(appState().isSql2000);
  ASSERT_EQ(catalog_->objects.size(), 2u);
  EXPECT_EQ(catalog_->objects[0].name, "Members");
  EXPECT_EQ(catalog_->objects[0].schemaId, 1);
  EXPECT_EQ(catalog_->objects[1].type, "PK");
  EXPECT_EQ(catalog_->objects[1].parentId, kTableId);
}

TEST_F(LegacyCatalogTest, SchemaShowsTypeNamesStoredNullabilityAndOffsets) {
  load();
  // Descriptors come back in column id order, so null bits run 1 to 8 along with the index.
  auto descriptors = catalog_->prepareObjectSchema("Members", "U ", {});
  struct Expected {
    const char* name;
    const char* typeText;
    bool nullable;
    int16_t leafOffset;
  };
  // Type text pairs the type name with the column's stored length, for example int(4) and
  // image(16), not the 8000 length from systypes.
  const Expected expected[] = {{"Id", "int(4)", false, 4},          {"Name", "varchar(30)", false, -1},
                               {"Street", "varchar(30)", false, -2}, {"Flat", "int(4)", true, 8},
                               {"Phone", "phone(12)", true, 12},     {"Active", "bit(1)", false, 24},
                               {"Note", "varchar(30)", true, -3},    {"Photo", "image(16)", true, -4}};
  ASSERT_EQ(descriptors.size(), std::size(expected));
  for (size_t k = 0; k < descriptors.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_EQ(descriptors[k].name, expected[k].name);
    EXPECT_EQ(descriptors[k].typeText, expected[k].typeText);
    EXPECT_EQ(descriptors[k].nullable, expected[k].nullable);
    EXPECT_EQ(descriptors[k].leafOffset, expected[k].leafOffset);
    EXPECT_EQ(descriptors[k].nullBit, static_cast<int32_t>(k + 1));
  }
}

// An empty string is a value, the null bitmap says what is NULL (variable-length
// columns included), a root of type 8 is a NULL image and a root of no bytes an empty one.
TEST_F(LegacyCatalogTest, RowsKeepEmptyValuesApartFromNull) {
  load();
  auto found = rows(catalog_->prepareObjectSchema("Members", "U ", {}));
  ASSERT_EQ(found.size(), 3u);
  // Anna's image root holds bytes 1, 2 and 3, rendered as hex "0x010203". Her Active bit 1 is
  // rendered as "True".
  EXPECT_EQ(found[0], (std::vector<std::string>{"1", "Anna", "Main", "5", "555-0100    ", "True", "hi", "0x010203"}));
  EXPECT_EQ(found[1], (std::vector<std::string>{"2", "Bob", "", "<NULL>", "<NULL>", "False", "<NULL>", "<NULL>"}));
  EXPECT_EQ(found[2], (std::vector<std::string>{"3", "Cy", "Elm", "7", "<NULL>", "True", "", "0x"}));
}

}  // namespace
}  // namespace orodorev
