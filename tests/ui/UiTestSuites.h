#pragma once
// The window's test suites; each runs as a test of its own.

namespace orodorev::ui::test {

int runStartupTest(int argc, char** argv);
int runCommandsTest(int argc, char** argv);
int runOptionsDialogTest(int argc, char** argv);
int runRecordsViewTest(int argc, char** argv);
int runScanAndListingTest(int argc, char** argv);
int runSavesTest(int argc, char** argv);
int runBackupRestoreTest(int argc, char** argv);

}  // namespace orodorev::ui::test
