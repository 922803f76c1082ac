// Pages verified on their own (protection, header, place, slot array, records) and the
// allocation structures held against each other, on real pages and copies of real files
// damaged one way at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "catalog/PageOwners.h"
#include "run/DatabaseCheck.h"
#include "storage/AllocationState.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "storage/PageChains.h"
#include "storage/PageVerdicts.h"
#include "storage/PageVerification.h"
#include "tests/CorpusFixture.h"
#include "tests/TestFiles.h"
#include "tools/PageProtection.h"

namespace orodorev {
namespace {

using Page = std::vector<uint8_t>;

constexpr const char* kChecksumFile = "v782_pubs_edc.mdf";  // every page under a checksum
constexpr const char* kTornBitsFile = "v661_northwind.mdf";  // torn-page detection

// Members are built in declaration order, so the frame exists before the file takes its address,
// and the file before the catalog; recording is off, and the catalog is loaded only when the file
// opened.
struct Opened {
  explicit Opened(const std::string& path) : file(path, false, &frame), catalog(&file) {
    frame.setRecording(false);
    if (file.opened()) loadCatalog(file, catalog, path);
  }
  HeadlessFrame frame;
  DatabaseFile file;
  Catalog catalog;
};

std::string corpusFile(const char* name) { return test::corpusDir() + "/" + name; }

// A copy of a real file whose pages a test rewrites. Pages are handed out with their torn
// bits restored and written back protected again as the server would have written them,
// unless the damage is meant to break that protection.
class FileCopy {
 public:
  // Adds owner write, because copy_file keeps the corpus file's permissions and writeRaw must open
  // the copy for output.
  FileCopy(const test::TempDir& folder, const char* name) : path_(folder.path() + "/" + name) {
    std::filesystem::copy_file(corpusFile(name), path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  // The copy is removed with its object; copying is deleted so that no two objects remove one
  // file.
  ~FileCopy() { std::filesystem::remove(path_); }
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;
  const std::string& path() const { return path_; }

  // int64_t keeps the offset from overflowing: page 262144 × 8192 already passes the int32 range.
  Page raw(int32_t number) const {
    Page page(kPageSize);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(int64_t{number} * kPageSize);
    in.read(reinterpret_cast<char*>(page.data()), kPageSize);
    return page;
  }
  // Restores the torn bits only when the header flag at byte 4 says they are valid, using the
  // value read at byte 60.
  Page restored(int32_t number) const {
    Page page = raw(number);
    if (readU16(page.data() + 4) & kTornBitsValid) restoreTornBits(page.data(), readU32(page.data() + 60));
    return page;
  }
  void writeRaw(int32_t number, const Page& page) const {
    // Opening for both input and output keeps the other pages; output alone would truncate the
    // file.
    std::fstream out(path_, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(int64_t{number} * kPageSize);
    out.write(reinterpret_cast<const char*>(page.data()), kPageSize);
  }
  void writeProtected(int32_t number, Page page) const {
    tools::protectPage(page.data());
    writeRaw(number, page);
  }
  // Reads with the torn bits restored, applies the change, and writes the page protected again, so
  // only the intended damage shows.
  void edit(int32_t number, const std::function<void(Page&)>& change) const {
    Page page = restored(number);
    change(page);
    writeProtected(number, std::move(page));
  }

 private:
  std::string path_;
};

// Opens the file afresh for a user table's schema; sorted, so front() is the lowest data page.
std::vector<PageId> dataPagesOf(const char* file, const std::string& table) {
  Opened opened(corpusFile(file));
  opened.catalog.prepareObjectSchema(table, "U ", {});
  std::vector<PageId> pages = opened.catalog.schema.dataPages;
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The slot array grows back from the page end: slot 0 at byte 8190, slot 1 at 8188.
uint16_t slot(const Page& page, int j) { return readU16(page.data() + 8190 - 2 * j); }
void setSlot(Page& page, int j, uint16_t offset) { writeU16(page.data() + 8190 - 2 * j, offset); }
// The free space pointer in the header at byte 30, which the damage cases also move.
int freeData(const Page& page) { return readI16(page.data() + 30); }

// The offset of the end offsets of a plain record's variable columns and their count.
std::pair<int, int> variableEnds(const Page& page, int record) {
  // The word at record + 2 points to the column count; the null bitmap after it takes (columns +
  // 7) / 8 bytes, so 9 columns take 2.
  int cursor = record + readU16(page.data() + record + 2);
  int columns = readU16(page.data() + cursor);
  cursor += 2 + (columns + 7) / 8;
  return {cursor + 2, readU16(page.data() + cursor)};
}

// Each test gets its own temporary folder for the file copies it damages.
class Verification : public test::CorpusFixture {
 protected:
  test::TempDir folder_;
};

// Each kind of damage, done alone to a real data page and its protection kept where the
// damage is not meant to break it, is named by its own fault and no other.
TEST_F(Verification, EachKindOfDamageToARealPageIsNamed) {
  // keepProtection false damages the raw page, so that the checksum or torn bits themselves fail.
  struct Case {
    const char* name;
    const char* file;
    bool keepProtection;
    std::function<void(Page&)> damage;
    PageFaults expected;
  };
  const std::vector<Case> cases = {
      {"a flipped bit under a checksum", kChecksumFile, false, [](Page& p) { p[4000] ^= 0x10; }, kChecksumFault},
      {"a sector of another write", kTornBitsFile, false,
       [](Page& p) { p[3 * kSectorSize + kSectorSize - 1] ^= 3; }, kTornPageFault},
      {"another page's id", kChecksumFile, true, [](Page& p) { writeU32(p.data() + 32, readU32(p.data() + 32) + 1); },
       kPageIdFault},
      {"a page type the server never writes", kTornBitsFile, true, [](Page& p) { p[1] = 42; }, kPageTypeFault},
      {"a free space pointer past the slot array", kChecksumFile, true, [](Page& p) { writeU16(p.data() + 30, 8180); },
       kHeaderFault},
      {"a slot past the free space", kTornBitsFile, true,
       [](Page& p) { setSlot(p, 0, static_cast<uint16_t>(freeData(p) + 10)); }, kSlotArrayFault},
      {"two slots on one record", kChecksumFile, true, [](Page& p) { setSlot(p, 1, slot(p, 0)); }, kSlotArrayFault},
      {"a record of no columns", kTornBitsFile, true,
       [](Page& p) {
         // Writes 0 over the record's column count.
         int record = slot(p, 0);
         writeU16(p.data() + record + readU16(p.data() + record + 2), 0);
       },
       kRecordFault},
      {"a record running into the next", kChecksumFile, true,
       [](Page& p) {
         // Moves the last variable column's end offset 40 bytes further, so the record reaches
         // into the following one.
         auto [ends, count] = variableEnds(p, slot(p, 0));
         int last = ends + 2 * (count - 1);
         writeU16(p.data() + last, static_cast<uint16_t>(readU16(p.data() + last) + 40));
       },
       kRecordOverlapFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file is checked against a table it holds, on its lowest data page.
    const char* table = std::string(c.file) == kChecksumFile ? "dbo.titles" : "dbo.Orders";
    PageId id = dataPagesOf(c.file, table).front();
    FileCopy copy(folder_, c.file);
    Page page = copy.raw(id.pageNumber);
    // The untouched page must pass first, so every fault after this comes from the damage alone.
    ASSERT_EQ(verifyPage(page.data(), id), 0u) << "the untouched page";
    // Protected cases restore the torn bits before the damage and protect the page again after it,
    // the way edit does.
    if (c.keepProtection) {
      page = copy.restored(id.pageNumber);
      c.damage(page);
      tools::protectPage(page.data());
    } else {
      c.damage(page);
    }
    // Comparing fault texts makes a failure show names instead of bit masks.
    EXPECT_EQ(pageFaultText(verifyPage(page.data(), id)), pageFaultText(c.expected));
  }
}

// Zeroed pages 1:5–6, 3:10–12 and 3:14 make three runs, 3:10 being the second, with a count of 3;
// 3:13 was never recorded, and 1:8, recorded with no fault, is not kept either.
TEST(PageVerdicts, PagesOfZerosAreKeptAsRunsAndEveryFailingPageIsFound) {
  PageVerdicts verdicts;
  for (int32_t n : {10, 11, 12, 14}) verdicts.record({3, n}, kZeroedPage);
  verdicts.record({1, 7}, kChecksumFault);
  for (int32_t n : {5, 6}) verdicts.record({1, n}, kZeroedPage);
  verdicts.record({1, 2}, kPageTypeFault | kHeaderFault);
  verdicts.record({1, 8}, 0);
  ASSERT_EQ(verdicts.zeroed().size(), 3u);
  EXPECT_EQ(verdicts.zeroed()[0].first, (PageId{1, 5}));
  EXPECT_EQ(verdicts.zeroed()[1].count, 3);
  // 1:2 comes first although it was recorded after 1:7.
  EXPECT_EQ(verdicts.failed().front().first, (PageId{1, 2}));
  EXPECT_EQ(verdicts.faultsOf({3, 12}), kZeroedPage);
  EXPECT_EQ(verdicts.faultsOf({3, 13}), std::nullopt);
  EXPECT_EQ(verdicts.faultsOf({1, 7}), kChecksumFault);
  EXPECT_EQ(verdicts.faultsOf({1, 8}), std::nullopt);
}

// Every real file as it was found passes the check, and its mapping pass finds no page in
// use failing.
TEST_F(Verification, EveryUntouchedRealFilePassesTheCheck) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    // State is reset between files so that one file's scan cannot affect the next.
    resetApplicationState();
    Opened opened(path);
    ASSERT_TRUE(opened.file.opened());
    DatabaseCheckReport report = checkDatabase(opened.file, opened.catalog, opened.frame);
    // Each fault becomes its own failure, with page, owner and problem.
    for (const CheckFault& fault : report.faults) ADD_FAILURE() << fault.page.text() << " " << fault.owner << ": " << fault.problem;
    EXPECT_FALSE(report.objects.empty());
    AllocationState state(opened.file);
    // Pages that failed during mapping must not be among those the allocation state holds in use.
    EXPECT_TRUE(failingPagesInUse(opened.file.mappingVerdicts, state, opened.file).empty());
  }
}

struct CheckedCopy {
  std::vector<CheckFault> faults;
  // Matches a fault at the given page whose problem text contains the given words.
  bool names(PageId page, const std::string& problem) const {
    return std::any_of(faults.begin(), faults.end(), [&](const CheckFault& fault) {
      return fault.page == page && fault.problem.find(problem) != std::string::npos;
    });
  }
};

// Opens the damaged copy afresh after a state reset and keeps only the check's faults.
CheckedCopy checkCopy(const FileCopy& copy) {
  resetApplicationState();
  Opened opened(copy.path());
  return {checkDatabase(opened.file, opened.catalog, opened.frame).faults};
}

// One byte for each page, starting at byte 100 of the PFS page.
int32_t pfsByteOffset(int32_t page) { return 100 + page; }

// Allocation pages that disagree, and page chains that leave their object, each on a
// copy of a real file, its pages' protection kept.
TEST_F(Verification, BrokenAllocationAndChainsAreNamedWithTheirPage) {
  // Targets are found on the untouched file: the first page of each IAM chain, and one extent
  // wholly held by one owner.
  Opened untouched(corpusFile(kTornBitsFile));
  AllocationState state(untouched.file);
  const auto& chains = state.iamChains();
  std::vector<PageId> iamWithSingles;
  std::optional<std::pair<PageId, OwnerKey>> uniformExtent;
  // An extent whose eight pages one owner holds: a uniform extent of that owner.
  for (const auto& [owner, pages] : state.heldPages()) {
    for (const PageId& page : pages) {
      // A page whose number is a multiple of 8 starts an extent; the extent counts only when all
      // eight of its pages belong to that owner, and the first one found is kept.
      if (page.pageNumber % 8 == 0 && !uniformExtent &&
          std::count_if(pages.begin(), pages.end(), [&](const PageId& p) { return p.pageNumber / 8 == page.pageNumber / 8; }) == 8)
        uniformExtent = {page, owner};
    }
  }
  for (const auto& [owner, chain] : chains) iamWithSingles.push_back(chain.front());
  ASSERT_GE(iamWithSingles.size(), 2u);
  ASSERT_TRUE(uniformExtent);

  {
    SCOPED_TRACE("a page two IAM pages hold");
    FileCopy copy(folder_, kTornBitsFile);
    // The first IAM page's first single page, claimed by a second IAM page too.
    PageId first = iamWithSingles[0];
    Page iam = copy.restored(first.pageNumber);
    int header = slot(iam, 0) + 4;
    // The entry at header + 42 holds a four-byte page number followed by a two-byte file id.
    PageId claimed{readI16(iam.data() + header + 42 + 4), readI32(iam.data() + header + 42)};
    ASSERT_GT(claimed.pageNumber, 0);
    PageId second = iamWithSingles[1];
    copy.edit(second.pageNumber, [&](Page& p) {
      // Writes the claimed page into the second IAM page's entry at index 7, entries lying six
      // bytes apart.
      int at = slot(p, 0) + 4 + 42 + 6 * 7;
      writeU32(p.data() + at, static_cast<uint32_t>(claimed.pageNumber));
      writeU16(p.data() + at + 4, static_cast<uint16_t>(claimed.fileId));
    });
    EXPECT_TRUE(checkCopy(copy).names(claimed, "page held by two owners"));
  }
  {
    SCOPED_TRACE("an allocated page no IAM page holds");
    FileCopy copy(folder_, kTornBitsFile);
    // Marks page 5 allocated in the PFS page while no IAM page holds it.
    copy.edit(1, [](Page& p) { p[static_cast<size_t>(pfsByteOffset(5))] = 0x60; });
    EXPECT_TRUE(checkCopy(copy).names({1, 5}, "no IAM page holds"));
  }
  {
    SCOPED_TRACE("an extent an IAM page holds, free in the GAM");
    FileCopy copy(folder_, kTornBitsFile);
    int32_t extent = uniformExtent->first.pageNumber / 8;
    // In the GAM page's bitmap, extent 40 would be byte 5, bit 0; setting the bit marks the extent
    // free, as the expected fault shows.
    copy.edit(2, [&](Page& p) {
      int bitmap = slot(p, 1) + 4;
      p[static_cast<size_t>(bitmap + extent / 8)] |= static_cast<uint8_t>(1u << (extent % 8));
    });
    EXPECT_TRUE(checkCopy(copy).names(uniformExtent->first, "free in the GAM"));
  }
  {
    SCOPED_TRACE("a page chain that leaves its object");
    FileCopy copy(folder_, kTornBitsFile);
    PageId orders = dataPagesOf(kTornBitsFile, "dbo.Orders").front();
    PageId elsewhere = dataPagesOf(kTornBitsFile, "dbo.Customers").front();
    // Points the Orders page's next-page link at byte 16 to a Customers page.
    copy.edit(orders.pageNumber, [&](Page& p) { writeU32(p.data() + 16, static_cast<uint32_t>(elsewhere.pageNumber)); });
    EXPECT_TRUE(checkCopy(copy).names(orders, "page chain leaves its object"));
  }
}

TEST(PageChains, LoopsLinksThatLeaveAndLinksNotReturnedAreFaults) {
  OwnerKey a{5, 1};
  OwnerKey b{6, 1};
  // Pages on file 1; 0 as previous or next means no link.
  auto page = [](int32_t n, OwnerKey owner, int32_t previous, int32_t next) {
    return ChainPage{{1, n}, owner, 1, 0, {1, previous}, {1, next}};
  };
  auto problems = [](std::vector<ChainPage> pages) {
    std::vector<std::string> texts;
    for (const AllocationFault& fault : checkPageChains(std::move(pages)))
      texts.push_back(fault.page.text() + " " + fault.problem);
    return texts;
  };
  EXPECT_TRUE(problems({page(10, a, 0, 11), page(11, a, 10, 12), page(12, a, 11, 0), page(20, b, 0, 0)}).empty());
  // A next link into another owner is named on the page that holds the link.
  EXPECT_EQ(problems({page(10, a, 0, 11), page(11, a, 10, 20), page(20, b, 0, 0)}),
            (std::vector<std::string>{"1:11 page chain leaves its object (next page 1:20)"}));
  // 1:11 points back to 1:12 rather than 1:10, so the fault is named on 1:10.
  EXPECT_EQ(problems({page(10, a, 0, 11), page(11, a, 12, 0), page(12, a, 0, 0)}),
            (std::vector<std::string>{"1:10 next page 1:11 does not link back"}));
  // Three pages linked in a circle make a single fault that says "loops".
  std::vector<std::string> loop = problems({page(10, a, 12, 11), page(11, a, 10, 12), page(12, a, 11, 10)});
  ASSERT_EQ(loop.size(), 1u);
  EXPECT_NE(loop.front().find("loops"), std::string::npos);
}

}  // namespace
}  // namespace orodorev
