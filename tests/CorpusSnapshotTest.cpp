// Every real file scanned once normally and once from a snapshot saved by that scan:
// the same output lines (but the one only Open writes), the same object tree, and the
// same rows of every user table, whichever way its pages are found.

#include <gtest/gtest.h>

#include <fstream>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "app/HeadlessTree.h"
#include "browser/RecordBrowser.h"
#include "run/SnapshotCommands.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// What a user sees after one scan: its report lines, the printed object tree and every listed row
// per table. A failed scan returns this struct empty, so the comparisons that follow then fail on
// content.
struct ScanResult {
  std::vector<std::string> lines;
  std::string tree;
  std::map<std::string, Rows> rows;  // table name and listing mode -> every row listed
};

class CorpusSnapshot : public ::testing::Test {
 protected:
  // The shipped collations are kept in the fixture, not in the application state, because each
  // scan begins by resetting that state and the test then copies them back in.
  void SetUp() override {
    std::ifstream shipped(ORODOREV_SHIPPED_COLLATIONS, std::ios::binary);
    readCollationLines(shipped, collations);
  }
  void TearDown() override {
    resetApplicationState();
    appState().collations.clear();
  }

  // Runs one scan, normal or from the snapshot, and reads what a user would see.
  ScanResult scan(const std::string& path, const std::string& snapshot, bool saveAfterwards) {
    HeadlessFrame frame;
    HeadlessTree tree;
    RunLog log;
    ScanController controller(frame, tree, log);
    RecoveryOptions options;
    options.databasePath = path;
    options.logFolder = dir.path();
    // A scan opens the database file itself when it has no snapshot path or is to save one. Only a
    // named snapshot that is not being saved is read with readSnapshot and opened from its header.
    if (snapshot.empty() || saveAfterwards) {
      EXPECT_TRUE(controller.open(options));
    } else {
      std::string error;
      auto contents = readSnapshot(snapshot, false, error);
      EXPECT_TRUE(contents) << error;
      if (!contents) return {};
      EXPECT_TRUE(controller.openSnapshot({snapshot, contents->header, dir.path()}));
    }
    // The scan runs on a worker, so its outcome and output are read only after waiting for it.
    controller.waitForWorker();
    EXPECT_EQ(controller.outcome(), ScanOutcome::Completed);
    if (controller.outcome() != ScanOutcome::Completed) return {};

    ScanResult result;
    for (const FrameCall& call : frame.callsOf(FrameCallKind::ReportLine)) result.lines.push_back(call.text);
    result.tree = tree.print();
    for (const ObjectRow& object : std::vector<ObjectRow>(controller.catalog()->objects)) {
      if (object.type != "U ") continue;
      // Each user table is listed twice under different keys: the default listing under its bare
      // name, and the advanced listing under its name plus " (mapped pages)".
      for (bool advanced : {false, true}) result.rows[object.name + (advanced ? " (mapped pages)" : "")] =
          listAll(controller, object.name, advanced);
    }
    // The snapshot is written only after the rows have been listed, and the next, loaded scan
    // reads it back from the same path.
    if (saveAfterwards) {
      std::string error;
      EXPECT_TRUE(writeLoadedSnapshot(controller, snapshot, error)) << error;
    }
    return result;
  }

  // Lists a table page by page until next is disabled, with large values in full so that long
  // values compare whole. Recording is off on this listing's own frame.
  Rows listAll(ScanController& controller, const std::string& table, bool advanced) {
    HeadlessFrame frame;
    frame.setRecording(false);
    HeadlessRecordsView view;
    RecordBrowser browser(*controller.database(), *controller.catalog(), frame, view);
    browser.setLargeValuesInFull(true);
    browser.listTable(table, "U ", advanced);
    Rows rows = view.items;
    while (view.nextEnabled) {
      browser.nextPage();
      rows.insert(rows.end(), view.items.begin(), view.items.end());
    }
    return rows;
  }

  CollationTable collations;
  test::TempDir dir;
};

TEST_F(CorpusSnapshot, SnapshotScanShowsWhatTheNormalScanShows) {
  for (const std::string& path : test::corpusDataFiles()) {
    SCOPED_TRACE(path);
    // Every file uses the same snapshot path: the normal scan overwrites it and the loaded scan
    // then reads it.
    std::string snapshot = dir.path() + "/corpus.MDFTVL";
    resetApplicationState();
    appState().collations = collations;
    ScanResult normal = scan(path, snapshot, true);
    resetApplicationState();
    appState().collations = collations;
    ScanResult loaded = scan(path, snapshot, false);

    ASSERT_FALSE(normal.lines.empty());
    // Only the normal scan writes this first line, so the loaded scan's lines are compared with
    // the rest.
    EXPECT_EQ(normal.lines.front(), path + " File is selected for recovery....");
    EXPECT_EQ(std::vector<std::string>(normal.lines.begin() + 1, normal.lines.end()), loaded.lines);
    EXPECT_EQ(normal.tree, loaded.tree);
    EXPECT_FALSE(normal.rows.empty());
    for (const auto& [table, rows] : normal.rows) {
      SCOPED_TRACE(table);
      EXPECT_EQ(rows, loaded.rows[table]);
    }
  }
}

}  // namespace
}  // namespace orodorev
