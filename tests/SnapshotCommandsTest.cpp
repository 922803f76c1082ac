// Save snapshot and Load snapshot driven through the headless frame and tree, as the
// window drives them: their refusals, texts, boxes and output lines, and a load that
// brings back the saved options but not the recovery mode.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessTree.h"
#include "app/Text.h"
#include "run/SnapshotCommands.h"
#include "tests/TestFiles.h"

namespace orodorev {
namespace {

using Kind = FrameCallKind;

// The lines and boxes of the recorded calls, in order.
std::vector<std::string> messagesOf(const std::vector<FrameCall>& calls) {
  std::vector<std::string> messages;
  for (const FrameCall& call : calls) {
    if (call.kind == Kind::ReportLine) messages.push_back("line: " + call.text);
    if (call.kind == Kind::MessageBox)
      messages.push_back((static_cast<MessageIcon>(call.first) == MessageIcon::Error ? "error box: " : "box: ") +
                         call.text);
  }
  return messages;
}

// A chooser that counts its calls and answers with a fixed choice.
struct Chooser {
  std::optional<std::string> answer;
  int calls = 0;
  FileChooser function() {
    return [this] {
      ++calls;
      return answer;
    };
  }
};

class SnapshotCommandsTest : public ::testing::Test {
 protected:
  // Also called again by the table-driven test, so each case starts from a reset application
  // state, tree and frame, with a new controller replacing the previous one.
  void SetUp() override {
    resetApplicationState();
    tree.deleteAllItems();
    frame.clear();
    // Stands in for the catalog load with one user table, dbo.t, so a scan completes and the tree
    // has one item under the user tables folder for selectTable to pick.
    hooks.loadCatalog = [](DatabaseFile&, Catalog& catalog, const std::string&) {
      ObjectRow table;
      table.name = "dbo.t";
      table.type = "U ";
      catalog.objects = {table};
    };
    hooks.prepareSchema = [](Catalog&, const ObjectRow&) { return std::vector<ColumnDescriptor>{}; };
    // Built after the hooks are set; the waiting test rebuilds the controller after changing
    // loadCatalog so that its blocking hook is the one used.
    controller = std::make_unique<ScanController>(frame, tree, log, hooks);
  }
  void TearDown() override {
    controller.reset();
    resetApplicationState();
  }

  RecoveryOptions options() {
    RecoveryOptions options;
    options.databasePath = database;
    options.logFolder = dir.path();
    return options;
  }

  // Clearing the frame after a completed scan leaves only the calls made by the command under
  // test.
  void scan(const RecoveryOptions& options) {
    ASSERT_TRUE(controller->open(options));
    controller->waitForWorker();
    ASSERT_EQ(controller->outcome(), ScanOutcome::Completed);
    frame.clear();
  }

  // Selects the first, here the only, table under the user tables folder; at(0) throws if the scan
  // put none there.
  void selectTable() { tree.selectItem(tree.children(controller->objectTree().folders().userTables).at(0)); }

  // The run log is read as UTF-16LE after its first two bytes, which are skipped; a file shorter
  // than that reads as empty, and an odd last byte is dropped by the division.
  std::string logText() const {
    auto bytes = test::readWholeFile(appState().logFilePath);
    if (bytes.size() < 2) return {};
    return utf16leToUtf8(bytes.data() + 2, (bytes.size() - 2) / 2);
  }

  // dir is declared before database because database's initializer writes into it, and members are
  // built in declaration order.
  test::TempDir dir;
  std::string database = dir.write("db.mdf", test::makeDatabaseBytes(20));
  std::function<void(const FrameCall&)> onCall;
  // Forwards every call to onCall when a test sets one, letting it look at the application state
  // at the moment a given text appears.
  HeadlessFrame frame{[this](const FrameCall& call) {
    if (onCall) onCall(call);
  }};
  HeadlessTree tree;
  RunLog log;
  ScanHooks hooks;
  std::unique_ptr<ScanController> controller;
};

TEST_F(SnapshotCommandsTest, SaveIsRefusedWhileBusyWithoutATreeAndWithoutASelection) {
  struct Case {
    std::string name;
    bool scanned;
    bool busy;
    std::string box;
  };
  // Each case expects exactly one box: the first refusal that applies is the only message, and the
  // chooser is never asked.
  const Case cases[] = {
      {"busy", true, true, "Please wait for the running process."},
      {"no tree", false, false, "Please select database file to scan records."},
      {"no selection", true, false, "Please select the table from tree which you want to save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the fixture for each case; the busy flag is then set by hand, after any scan.
    SetUp();
    if (c.scanned) scan(options());
    appState().busy = c.busy ? 1 : 0;
    Chooser chooser{dir.path() + "/refused.MDFTVL"};
    EXPECT_FALSE(saveSnapshot(*controller, chooser.function()));
    EXPECT_EQ(messagesOf(frame.calls()), std::vector<std::string>{"box: " + c.box});
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/refused.MDFTVL"));
  }
}

TEST_F(SnapshotCommandsTest, SaveWaitsForAStoppedScanThatIsStillRunning) {
  // entered signals that the worker has reached the catalog load; release lets it go on, and its
  // shared future is copied into the hook so the hook can wait on it.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto load = hooks.loadCatalog;
  hooks.loadCatalog = [&, released](DatabaseFile& file, Catalog& catalog, const std::string& path) {
    entered.set_value();
    released.wait();
    load(file, catalog, path);
  };
  controller = std::make_unique<ScanController>(frame, tree, log, hooks);
  ASSERT_TRUE(controller->open(options()));
  // Waits until the worker is inside the hook, so the scan is surely still running when busy is
  // cleared below.
  entered.get_future().wait();
  appState().busy = 0;  // what Stop leaves while the worker winds down
  frame.clear();
  Chooser chooser{dir.path() + "/early.MDFTVL"};
  // Save must refuse because the worker is still running, since the busy flag alone is already 0
  // here.
  EXPECT_FALSE(saveSnapshot(*controller, chooser.function()));
  EXPECT_EQ(messagesOf(frame.calls()), std::vector<std::string>{"box: Please wait for the running process."});
  EXPECT_EQ(chooser.calls, 0);
  // Lets the worker finish so that waitForWorker returns before the fixture tears down.
  release.set_value();
  controller->waitForWorker();
}

TEST_F(SnapshotCommandsTest, CancelledChoiceWritesNothing) {
  scan(options());
  selectTable();
  // A cancelled dialog and an empty name both count as no choice; each pass asks the chooser
  // twice, once for save and once for load.
  for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
    Chooser chooser{answer};
    EXPECT_FALSE(saveSnapshot(*controller, chooser.function()));
    EXPECT_FALSE(loadSnapshot(*controller, chooser.function()));
    EXPECT_EQ(chooser.calls, 2);
  }
  // Neither command reports anything, leaves busy set or disturbs the completed scan.
  EXPECT_TRUE(frame.calls().empty());
  EXPECT_EQ(appState().busy, 0);
  EXPECT_EQ(controller->outcome(), ScanOutcome::Completed);
}

TEST_F(SnapshotCommandsTest, SaveWritesTheLoadedDatabaseAndKeepsItsLinesOutOfTheRunLog) {
  RecoveryOptions chosen = options();
  chosen.showDeleted = true;
  chosen.manualCollationId = 52;
  scan(chosen);
  selectTable();
  // Stays at -1 unless the saving line is shown; the hook records busy at that moment.
  int32_t busyWhileSaving = -1;
  onCall = [&](const FrameCall& call) {
    if (call.text == "Saving Snapshot..Please wait....") busyWhileSaving = appState().busy;
  };
  // Snapshot lines go to the frame only, so the run log must read the same after the save.
  std::string logBefore = logText();

  Chooser chooser{dir.path() + "/saved"};  // the extension is added
  EXPECT_TRUE(saveSnapshot(*controller, chooser.function()));
  std::string path = dir.path() + "/saved.MDFTVL";
  // The success text appears both as a report line and as an information box.
  EXPECT_EQ(messagesOf(frame.calls()),
            (std::vector<std::string>{"line: Saving Snapshot..Please wait....",
                                      "line: Snapshot Saved successfully in path " + path,
                                      "box: Snapshot Saved successfully in path " + path}));
  EXPECT_EQ(busyWhileSaving, 1);
  EXPECT_EQ(appState().busy, 0);
  EXPECT_EQ(logText(), logBefore);

  std::string error;
  // The header keeps the scan's options: the manual collation id 52 goes with auto collation off,
  // and showDeleted is kept.
  auto contents = readSnapshot(path, false, error);
  ASSERT_TRUE(contents) << error;
  SnapshotHeader expected;
  expected.databasePath = database;
  expected.autoCollation = false;
  expected.manualCollationId = 52;
  expected.showDeleted = true;
  EXPECT_EQ(contents->header, expected);
}

TEST_F(SnapshotCommandsTest, FailedSaveSaysSoWithItsReason) {
  scan(options());
  selectTable();
  // A missing folder makes file creation fail; the reason line carries the system's error text,
  // and busy is restored afterwards.
  Chooser chooser{dir.path() + "/no-such-folder/s.MDFTVL"};
  EXPECT_FALSE(saveSnapshot(*controller, chooser.function()));
  EXPECT_EQ(messagesOf(frame.calls()),
            (std::vector<std::string>{"line: Saving Snapshot..Please wait....", "line: Snapshot cannot be saved.",
                                      "line: The file cannot be created: No such file or directory.",
                                      "box: Snapshot cannot be saved."}));
  EXPECT_EQ(appState().busy, 0);
}

TEST_F(SnapshotCommandsTest, LoadIsRefusedWhileBusyAndForAFileThatIsNoSnapshot) {
  // With busy set, load refuses before asking for a file.
  appState().busy = 1;
  Chooser chooser{database};
  EXPECT_FALSE(loadSnapshot(*controller, chooser.function()));
  EXPECT_EQ(chooser.calls, 0);
  EXPECT_EQ(messagesOf(frame.calls()), std::vector<std::string>{"box: Please wait for the running process."});

  appState().busy = 0;
  frame.clear();
  // The chooser now yields the database file itself; its first four bytes, read as a path length,
  // give 3841, which the reader refuses, so no scan starts and no run log is opened.
  EXPECT_FALSE(loadSnapshot(*controller, chooser.function()));
  const std::string refusal = "Snapshot cannot be loaded: a database path of 3841 bytes is not plausible.";
  EXPECT_EQ(messagesOf(frame.calls()), (std::vector<std::string>{"line: " + refusal, "error box: " + refusal}));
  controller->waitForWorker();
  EXPECT_EQ(controller->outcome(), ScanOutcome::NotRun);
  EXPECT_EQ(appState().busy, 0);
  EXPECT_TRUE(appState().logFilePath.empty());
}

TEST_F(SnapshotCommandsTest, LoadRestoresTheSavedOptionsButNotTheRecoveryMode) {
  RecoveryOptions saved = options();
  // Advanced mode and both deleted flags are saved; the state is then set to other values so that
  // the load's effect shows.
  saved.recoveryMode = RecoveryMode::Advanced;
  saved.showDeleted = true;
  saved.showAdvancedDeleted = true;
  saved.manualCollationId = 52;
  scan(saved);
  selectTable();
  Chooser chooser{dir.path() + "/s.MDFTVL"};
  ASSERT_TRUE(saveSnapshot(*controller, chooser.function()));

  ApplicationState& state = appState();
  state.recoveryMode = RecoveryMode::Standard;
  state.showDeleted = false;
  state.showAdvancedDeleted = false;
  state.autoCollation = true;
  state.manualCollationId = 0;
  std::string logFolder = dir.path() + "/logs";
  std::filesystem::create_directory(logFolder);
  // The log folder is given with a trailing slash; the log file's path must begin with it.
  state.logFolder = logFolder + "/";
  frame.clear();
  // The load starts a scan on the worker; the state is checked only after it ends.
  ASSERT_TRUE(loadSnapshot(*controller, chooser.function()));
  controller->waitForWorker();

  ASSERT_EQ(controller->outcome(), ScanOutcome::Completed);
  EXPECT_TRUE(state.showDeleted);
  EXPECT_TRUE(state.showAdvancedDeleted);
  EXPECT_FALSE(state.autoCollation);
  EXPECT_EQ(state.manualCollationId, 52);
  // The saved Advanced mode is kept apart in snapshotAdvanced, while the recovery mode and the
  // controller stay standard.
  EXPECT_EQ(state.recoveryMode, RecoveryMode::Standard);
  EXPECT_FALSE(controller->advancedMode());
  EXPECT_TRUE(state.snapshotMode);
  EXPECT_TRUE(state.snapshotAdvanced);
  EXPECT_EQ(state.snapshotPath, dir.path() + "/s.MDFTVL");
  EXPECT_EQ(state.snapshotDatabasePath, database);

  std::vector<std::string> texts;
  // Empty progress texts are skipped; the first four non-empty ones are the corruption check and
  // the snapshot load.
  for (const FrameCall& call : frame.callsOf(Kind::ProgressText))
    if (!call.text.empty()) texts.push_back(call.text);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"Checking for file corruption ...........",
                                      "Checking for file corruption is done...........",
                                      "Loading snapshot...please wait ......................",
                                      "Load snapshot finished..processing tables ......................"}));

  // The run log goes to the options' folder and holds the scan's lines, without the
  // line that only Open writes.
  EXPECT_EQ(state.logFilePath.rfind(logFolder + "/TarvelSQLDbRec_log_", 0), 0u) << state.logFilePath;
  std::string logged = logText();
  // The log must begin with a CRLF, a line of 80 asterisks, the browsed database path and the line
  // for standard recovery.
  EXPECT_EQ(logged.rfind("\r\n" + std::string(80, '*') + "\r\nBrowse File Path:\t" + database +
                             "\r\nStandard mode is selected for file recovery.\r\n",
                         0),
            0u)
      << logged;
}

TEST_F(SnapshotCommandsTest, PreparedScanWaitsForTheWindowToStartIt) {
  scan(options());
  selectTable();
  Chooser chooser{dir.path() + "/s.MDFTVL"};
  ASSERT_TRUE(saveSnapshot(*controller, chooser.function()));
  // prepareSnapshotScan takes the log folder from the state as it is at that call.
  appState().logFolder = dir.path() + "/";
  frame.clear();

  // Preparing reads the chosen snapshot's header but neither reports anything nor enters snapshot
  // mode; only openSnapshot does that.
  std::optional<SnapshotScan> prepared = prepareSnapshotScan(*controller, chooser.function());
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->snapshotPath, dir.path() + "/s.MDFTVL");
  EXPECT_EQ(prepared->header.databasePath, database);
  EXPECT_EQ(prepared->logFolder, dir.path() + "/");
  EXPECT_TRUE(frame.calls().empty());
  EXPECT_FALSE(appState().snapshotMode);

  ASSERT_TRUE(controller->openSnapshot(*prepared));
  controller->waitForWorker();
  EXPECT_EQ(controller->outcome(), ScanOutcome::Completed);
  EXPECT_TRUE(appState().snapshotMode);
}

TEST(SnapshotLogFolder, IsTheOptionsFolderElseTheDesktopElseHome) {
  test::TempDir home;
  // HOME and XDG_DESKTOP_DIR are saved and replaced so that the fallbacks resolve inside a
  // temporary home; both are put back at the end.
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* savedDesktop = std::getenv("XDG_DESKTOP_DIR");
  std::string desktopBefore = savedDesktop ? savedDesktop : "";
  ::setenv("HOME", home.path().c_str(), 1);
  ::unsetenv("XDG_DESKTOP_DIR");
  resetApplicationState();

  // A log folder that does not exist falls back to home while home has no Desktop folder.
  appState().logFolder = home.path() + "/missing/";
  EXPECT_EQ(snapshotLogFolder(), home.path() + "/");
  // Once home/Desktop exists it is preferred to home itself.
  std::filesystem::create_directory(home.path() + "/Desktop");
  EXPECT_EQ(snapshotLogFolder(), home.path() + "/Desktop/");
  std::filesystem::create_directory(home.path() + "/logs");
  // An existing options folder wins over both.
  appState().logFolder = home.path() + "/logs/";
  EXPECT_EQ(snapshotLogFolder(), home.path() + "/logs/");

  ::setenv("HOME", savedHome.c_str(), 1);
  if (savedDesktop) ::setenv("XDG_DESKTOP_DIR", desktopBefore.c_str(), 1);
  resetApplicationState();
}

TEST(SnapshotExtension, IsAddedOnlyToANameWithoutOne) {
  // An extension is looked for only in the last path part: a dot in a folder name does not count,
  // and any extension already present, not only MDFTVL, is kept.
  EXPECT_EQ(withSnapshotExtension("/a/b"), "/a/b.MDFTVL");
  EXPECT_EQ(withSnapshotExtension("/a.d/b"), "/a.d/b.MDFTVL");
  EXPECT_EQ(withSnapshotExtension("/a/b.MDFTVL"), "/a/b.MDFTVL");
  EXPECT_EQ(withSnapshotExtension("/a/b.snap"), "/a/b.snap");
}

}  // namespace
}  // namespace orodorev
