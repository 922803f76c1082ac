/*
 * Tests of opening a database file: missing, non-regular, too-short and system-less files are
 * refused with a single ScanError frame call, and a good file goes through a corruption-check pass
 * and a mapping pass whose progress calls are recorded in order. Pages are sorted into system,
 * data and IAM maps by owner id and page type. The tests also cover the data offset found when
 * stray bytes lie before or after the pages, page reads by address (secondary files included), and
 * a stop request arriving during mapping. The second namespace block checks that
 * SequentialHeaderReader yields every page header in file order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "storage/ByteOrder.h"
#include "storage/DatabaseFile.h"
#include "storage/SequentialHeaderReader.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

using Kind = FrameCallKind;

// Each test gets its own temporary folder and a frame that records calls. The application state is
// reset before and after each test because it is global and one test sets its stop request.
class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override { resetApplicationState(); }
  void TearDown() override { resetApplicationState(); }

  // Concatenates whole pages in list order, so the k-th page of the list starts at byte k times
  // the page size.
  std::vector<uint8_t> pages(std::initializer_list<std::vector<uint8_t>> list) {
    std::vector<uint8_t> bytes;
    for (const auto& page : list) bytes.insert(bytes.end(), page.begin(), page.end());
    return bytes;
  }

  test::TempDir dir;
  HeadlessFrame frame;
};

TEST_F(DatabaseFileTest, MissingFileCannotBeOpened) {
  DatabaseFile file(dir.path() + "/absent.mdf", false, &frame);
  EXPECT_FALSE(file.opened());
  // Exactly one recorded call: a refused file produces no progress calls before the error.
  EXPECT_EQ(frame.calls(), (std::vector<FrameCall>{{Kind::ScanError, kFileCannotBeOpen}}));
}

TEST_F(DatabaseFileTest, FolderCannotBeOpened) {
  DatabaseFile file(dir.path(), false, &frame);
  EXPECT_FALSE(file.opened());
  EXPECT_EQ(frame.callsOf(Kind::ScanError).at(0).text, kFileCannotBeOpen);
}

// Only regular files are read; anything else is refused at once, never waited on.
TEST_F(DatabaseFileTest, FifoDeviceAndSocketCannotBeOpened) {
  std::string fifo = dir.path() + "/pipe.mdf";
  // Opening a fifo for reading would block until a writer appears; the loop below expects an
  // immediate refusal instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string socketPath = dir.path() + "/socket.mdf";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // bind creates the socket's entry in the folder, so the path exists on disk but names no regular
  // file.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // /dev/zero would supply bytes without end if it were read as a file; like the others, it must
  // be refused by its kind.
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero"), socketPath}) {
    HeadlessFrame pathFrame;
    DatabaseFile file(path, false, &pathFrame);
    EXPECT_FALSE(file.opened()) << path;
    EXPECT_EQ(pathFrame.calls(), (std::vector<FrameCall>{{Kind::ScanError, kFileCannotBeOpen}})) << path;
  }
  ::close(listener);
}

TEST_F(DatabaseFileTest, FileShorterThanAPageIsNotValid) {
  // One byte short of a page: the file opens at the system level but is reported as not valid, not
  // as impossible to open.
  DatabaseFile file(dir.write("short.mdf", std::vector<uint8_t>(8191, 0)), false, &frame);
  EXPECT_FALSE(file.opened());
  EXPECT_EQ(frame.calls(), (std::vector<FrameCall>{{Kind::ScanError, kFileNotValid}}));
}

TEST_F(DatabaseFileTest, FileWithoutSystemPagesIsNotValid) {
  // The arguments are owner id, page type, page number and an optional file id (default 1), as the
  // map test's expectations show. Both pages belong to object 500, which is not a system object,
  // so no system page is found.
  auto bytes = pages({test::makePage(500, 1, 0), test::makePage(500, 1, 1)});
  DatabaseFile file(dir.write("user-only.mdf", bytes), false, &frame);
  EXPECT_FALSE(file.opened());
  EXPECT_EQ(frame.callsOf(Kind::ScanError).at(0).text, kFileNotValid);
}

TEST_F(DatabaseFileTest, SinglePageFileOpensAndReportsProgressInOrder) {
  DatabaseFile file(dir.write("one.mdf", test::makePage(0, 15, 0)), false, &frame);
  ASSERT_TRUE(file.opened());
  EXPECT_EQ(file.fileSize(), 8192);
  EXPECT_EQ(file.pageCount(), 1);
  EXPECT_EQ(file.dataOffset(), 0);
  EXPECT_EQ(file.extentCount(), 0);
  // The check pass counts one page over a range of 0 to 1. The mapping pass reuses that range and
  // sends position 1 twice around its texts.
  const std::vector<FrameCall> expected = {
      {Kind::ProgressText, "Checking for file corruption ..........."},
      {Kind::ProgressRange, "", 0, 1},
      {Kind::ProgressPosition, "", 0},
      {Kind::ProgressPosition, "", 1},
      {Kind::ProgressText, "Checking for file corruption is done..........."},
      {Kind::ProgressRange, "", 0, 1},
      {Kind::ProgressPosition, "", 0},
      {Kind::ProgressText, "Mapping Database Objects..........."},
      {Kind::ProgressPosition, "", 1},
      {Kind::ProgressPosition, "", 1},
      {Kind::ProgressText, "Mapping of Database Objects has been done ......................"},
  };
  EXPECT_EQ(frame.calls(), expected);
  // The single header page (object 0, type 15) is the only mapped system page.
  ASSERT_EQ(file.systemPageMap.size(), 1u);
  EXPECT_EQ(file.systemPageMap.at(0).size(), 1u);
}

TEST_F(DatabaseFileTest, MapsPagesByOwnerAndType) {
  auto bytes = pages({
      test::makePage(0, 15, 0),       // file header page: object 0, system
      test::makePage(99, 11, 1),      // allocation page of a system object
      test::makePage(34, 1, 2),       // system table data page: system and data maps
      test::makePage(2187, 1, 3),     // the one system object above 100
      test::makePage(101, 1, 4),      // first user object
      test::makePage(-77, 1, 5),      // negative id: not a system page
      test::makePage(101, 10, 6),     // IAM page of 101
      test::makePage(101, 2, 7),      // index page: in no map
      test::makePage(0, 1, 8, 3),     // data page of object 0: system map only
  });
  DatabaseFile file(dir.write("maps.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  // Flattens one object's mapped pages into (file id, page number, page type) tuples; an object
  // absent from the map gives an empty list.
  auto entries = [](const PageMap& map, int32_t objectId) {
    std::vector<std::tuple<int, int, int>> list;
    if (auto it = map.find(objectId); it != map.end())
      for (const MappedPage& page : it->second) list.emplace_back(page.fileId, page.pageNumber, page.pageType);
    return list;
  };
  using List = std::vector<std::tuple<int, int, int>>;
  // Object 0 keeps pages of any type and file, in mapping order: the file-1 header page first,
  // then the data page from file 3.
  EXPECT_EQ(entries(file.systemPageMap, 0), (List{{1, 0, 15}, {3, 8, 1}}));
  EXPECT_EQ(entries(file.systemPageMap, 99), (List{{1, 1, 11}}));
  EXPECT_EQ(entries(file.systemPageMap, 34), (List{{1, 2, 1}}));
  EXPECT_EQ(entries(file.systemPageMap, 2187), (List{{1, 3, 1}}));
  // The system map keys only ids 0, 99, 34 and 2187. Neither 101 nor -77 is a system id, whatever
  // the page type.
  EXPECT_EQ(file.systemPageMap.size(), 4u);
  EXPECT_EQ(entries(file.dataPageMap, 34), (List{{1, 2, 1}}));
  EXPECT_EQ(entries(file.dataPageMap, 2187), (List{{1, 3, 1}}));
  EXPECT_EQ(entries(file.dataPageMap, 101), (List{{1, 4, 1}}));
  EXPECT_EQ(entries(file.dataPageMap, -77), (List{{1, 5, 1}}));
  // The data map takes type-1 pages of every owner except object 0. The type-2 index page of 101
  // lands in no map.
  EXPECT_EQ(file.dataPageMap.size(), 4u);
  EXPECT_EQ(entries(file.iamPageMap, 101), (List{{1, 6, 10}}));
  EXPECT_EQ(file.iamPageMap.size(), 1u);
}

TEST_F(DatabaseFileTest, AlignedFileNeedsNoSecondPass) {
  DatabaseFile file(dir.write("aligned.mdf", test::makeDatabaseBytes(20)), false, &frame);
  ASSERT_TRUE(file.opened());
  EXPECT_EQ(file.dataOffset(), 0);
  // Four texts, as in the single-page sequence: no text is added for a second alignment pass.
  auto texts = frame.callsOf(Kind::ProgressText);
  EXPECT_EQ(texts.size(), 4u);
}

TEST_F(DatabaseFileTest, BytesAppendedAfterTheLastPageAreFoundByTheSecondPass) {
  auto bytes = test::makeDatabaseBytes(20);
  bytes.insert(bytes.end(), 100, 0xEE);
  DatabaseFile file(dir.write("tail.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  // The 100 trailing bytes form no whole page, so the count stays 20 and the offset stays 0.
  EXPECT_EQ(file.pageCount(), 20);
  EXPECT_EQ(file.dataOffset(), 0);
  EXPECT_EQ(file.systemPageMap.at(99).at(1).pageNumber, 9);
}

TEST_F(DatabaseFileTest, BytesBeforeTheFirstPageKeepTheirOffset) {
  auto bytes = test::makeDatabaseBytes(20);
  bytes.insert(bytes.begin(), 100, 0xEE);
  DatabaseFile file(dir.write("head.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  // The offset is the number of bytes before the first page. readPage adds it, which is why page 9
  // still reads its own number at header byte 32.
  EXPECT_EQ(file.dataOffset(), 100);
  auto page = file.readPage({1, 9});
  ASSERT_TRUE(page);
  EXPECT_EQ(readI32(page->data() + 32), 9);
}

TEST_F(DatabaseFileTest, UnalignedEverywhereKeepsTheGuessedOffset) {
  std::vector<uint8_t> bytes(20 * 8192 + 100, 0);
  // Byte 24 holds the owner id, as the secondary-file test reads it. One owner id of 5 at offset
  // 100 is the only system page in an otherwise zeroed file.
  writeU32(bytes.data() + 100 + 24, 5);  // one system page at the guessed offset
  DatabaseFile file(dir.write("lost.mdf", bytes), false, &frame);
  ASSERT_TRUE(file.opened());
  EXPECT_EQ(file.dataOffset(), 100);
}

TEST_F(DatabaseFileTest, ReadPageRefusesPageZeroAndAddressesOutsideTheFile) {
  DatabaseFile file(dir.write("read.mdf", test::makeDatabaseBytes(12)), false, &frame);
  ASSERT_TRUE(file.opened());
  // readPage refuses page 0 and negative pages, numbers at or past the 12-page count, and the
  // unknown file ids 2 and 0.
  EXPECT_FALSE(file.readPage({1, 0}));
  EXPECT_FALSE(file.readPage({1, -1}));
  EXPECT_FALSE(file.readPage({1, 12}));
  EXPECT_FALSE(file.readPage({1, 13}));
  EXPECT_FALSE(file.readPage({2, 3}));
  EXPECT_FALSE(file.readPage({0, 3}));
  auto page = file.readPage({1, 11});
  ASSERT_TRUE(page);
  // The buffer is one byte longer than kPageSize.
  EXPECT_EQ(page->size(), 8193u);
  EXPECT_EQ(readI32(page->data() + 32), 11);

  // loadDataPage accepts page 0, which readPage refuses, while loadRowDataPage refuses it.
  auto zero = file.loadDataPage({1, 0});
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->header().thisPage, (PageId{1, 0}));
  EXPECT_FALSE(file.loadRowDataPage({1, 0}));
  EXPECT_FALSE(file.loadDataPage({1, -3}));
  ASSERT_TRUE(file.loadRowDataPage({1, 5}));
  EXPECT_EQ(file.loadRowDataPage({1, 5})->header().thisPage.pageNumber, 5);

  auto header = file.loadPageHeader({1, 9});
  ASSERT_TRUE(header);
  EXPECT_EQ(header->objectId, 99);
  EXPECT_FALSE(file.loadPageHeader({1, 40}));
}

TEST_F(DatabaseFileTest, ReadsSecondaryFilePagesThroughTheFileMap) {
  DatabaseFile file(dir.write("primary.mdf", test::makeDatabaseBytes(12)), false, &frame);
  ASSERT_TRUE(file.opened());
  auto secondaryBytes = pages({test::makePage(0, 15, 0, 3), test::makePage(200, 1, 1, 3)});
  FileRow row;
  row.fileId = 3;
  row.physicalName = dir.write("second.ndf", secondaryBytes);
  row.fileSize = static_cast<int64_t>(secondaryBytes.size());
  row.pageCount = 2;
  // File ids other than 1 are looked up in secondaryFileMap. The row's pageCount of 2 bounds
  // reads, so page 2 fails.
  file.secondaryFileMap[3] = row;
  auto page = file.readPage({3, 1});
  ASSERT_TRUE(page);
  EXPECT_EQ(readI32(page->data() + 24), 200);
  EXPECT_FALSE(file.readPage({3, 2}));
  // Without a physical name the secondary file cannot be read, even though its row is still in the
  // map.
  file.secondaryFileMap[3].physicalName.clear();
  EXPECT_FALSE(file.readPage({3, 1}));
}

TEST_F(DatabaseFileTest, InputFileIsOpenedReadOnly) {
  std::string path = dir.write("readonly.mdf", test::makeDatabaseBytes(12));
  // The file has no write permission left, so opening it succeeds only if it is opened for reading
  // alone.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  DatabaseFile file(path, false, &frame);
  EXPECT_TRUE(file.opened());
}

// A stop during the mapping pass keeps the pages mapped so far; the stop request is
// cleared once the open sequence ends.
TEST_F(DatabaseFileTest, StopDuringMappingKeepsPagesMappedSoFar) {
  // The counter starts at the mapping text. Position 0 is sent before that text, so the increments
  // to 2, 3 and 4 come with positions 10, 20 and 30; the stop comes with 30, leaving pages 0 to 29
  // mapped.
  std::atomic<int> positions{0};
  HeadlessFrame stopping([&](const FrameCall& call) {
    if (call.kind == Kind::ProgressText && call.text == "Mapping Database Objects...........")
      positions = 1;
    if (call.kind == Kind::ProgressPosition && positions > 0 && ++positions == 4)
      appState().stopRequest = true;
  });
  auto bytes = test::makeDatabaseBytes(1000);
  DatabaseFile file(dir.write("big.mdf", bytes), false, &stopping);
  EXPECT_TRUE(file.opened());
  // open() still reports success after the stop, and the flag is false again afterwards.
  EXPECT_FALSE(appState().stopRequest);
  // Positions are sent every 10 pages; the stop comes with the third one after 0.
  EXPECT_EQ(file.systemPageMap.at(0).back().pageNumber, 29);
}

}  // namespace
}  // namespace orodorev

namespace orodorev {
namespace {

// Every page's header comes once, in file order, whatever the block size and with or
// without the read-ahead thread; a last page cut short is zero-filled from where it ends
// (inside its header or after it), and pages past the end read as zeros. A reader left
// half-way ends its thread.
// Bytes that name their own offset, with a part of a page at the end.
std::vector<uint8_t> makeDatabaseBytesForReader(int pages, int tail) {
  std::vector<uint8_t> bytes(static_cast<size_t>(pages) * kPageSize + static_cast<size_t>(tail));
  // Values run from 1 to 251 and are never 0, so a zero-filled byte past the end cannot be
  // mistaken for file data. The i / kPageSize term makes equal positions on different pages
  // differ.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / kPageSize) % 251 + 1);
  return bytes;
}

TEST(SequentialHeaderReaderTest, ReadsEveryPageHeaderInOrderWithAndWithoutReadAhead) {
  test::TempDir dir;
  const int pageCount = 45;
  struct Case {
    int blockPages;
    bool readAhead;
    int64_t start;
  };
  // A half-page tail cuts the last page after its header; a 50-byte tail cuts it inside the
  // header.
  for (int tail : {kPageSize / 2, 50}) {
    std::vector<uint8_t> bytes = makeDatabaseBytesForReader(pageCount, tail);
    std::string path = dir.write("pages" + std::to_string(tail) + ".mdf", bytes);
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file);
    // The cases vary block size and read-ahead, and start either at a page boundary or at byte
    // 100, which lies off any page boundary.
    for (Case c : {Case{1, false, 0}, Case{4, false, 0}, Case{kMappingBlockPages, false, 0}, Case{2, true, 0},
                   Case{3, true, kPageSize}, Case{4, true, 100}}) {
      SCOPED_TRACE(testing::Message() << "tail " << tail << " block " << c.blockPages << " read-ahead " << c.readAhead
                                      << " start " << c.start);
      SequentialHeaderReader reader(*file, c.start, c.blockPages, c.readAhead);
      // The loop reads three pages past the end of the bytes, so headers beyond the file must come
      // back as all zeros.
      for (int64_t offset = c.start; offset < static_cast<int64_t>(bytes.size()) + 3 * kPageSize; offset += kPageSize) {
        const uint8_t* header = reader.nextHeader();
        // Samples the first and last header bytes plus two inner ones, comparing each with the
        // byte at that absolute offset.
        for (int64_t k : {int64_t{0}, int64_t{37}, int64_t{60}, int64_t{kPageHeaderSize - 1}}) {
          int64_t at = offset + k;
          uint8_t expected = at < static_cast<int64_t>(bytes.size()) ? bytes[static_cast<size_t>(at)] : 0;
          ASSERT_EQ(header[k], expected) << "offset " << at;
        }
      }
    }
  }
  auto file = ReadOnlyFile::open(dir.path() + "/pages50.mdf");
  ASSERT_TRUE(file);
  // The read-ahead reader is dropped after one header. The test ends only if destroying it ends
  // its thread.
  SequentialHeaderReader abandoned(*file, 0, 2, true);
  abandoned.nextHeader();
}

}  // namespace
}  // namespace orodorev
