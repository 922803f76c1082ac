// A real backup opened in the window and its data files restored from it: the files
// written at their full sizes, an existing file replaced only after a Yes, a stopped
// restore keeping no file, and the restored data file scanning as a database for which
// the command is off.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "backup/BackupReader.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/BackupRestoreCommand.h"
#include "ui/MainFrame.h"
#include "ui/RecoveryOptionsDialog.h"

namespace orodorev::ui::test {
namespace {

constexpr int kTimeoutMs = 120000;
const char* const kBackupName = "v869_bikestores_hanifalfh.bak";
// The primary file as the backup records it: 8 MB, of which the backup holds 368 pages.
const char* const kPrimaryName = "BikeStore.mdf";
constexpr qint64 kPrimaryPages = 1024;
constexpr qint64 kPagesInTheBackup = 368;
constexpr qint64 kPageBytes = 8192;

QString backupFile(const char* name) { return QString(ORODOREV_BACKUPS_DIR "/") + name; }

// A frame that requests a stop as soon as the first pages are written.
class StoppingFrame : public NullFrame {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
  void setProgressPosition(int64_t position) override {
    if (position > 0) appState().stopRequest = true;
  }
  void reportLine(const std::string& text) override { lines.push_back(text); }
  MessageAnswer showMessageBox(const std::string& text, MessageIcon, MessageButtons) override {
    boxes.push_back(text);
    return MessageAnswer::Ok;
  }
};

}  // namespace

class BackupRestoreTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<MessageBoxRecorder> boxes_;
  QTemporaryDir folder_;
  QString restoreFolder_;
  std::vector<FileRequest> fileRequests_;
  QStringList backupTree_;

  QString primaryPath() const { return restoreFolder_ + "/" + kPrimaryName; }

  void makeFrame(const QString& database) {
    FrameHooks hooks;
    hooks.exitProcess = [](int) {};
    hooks.chooseFile = [this](const FileRequest& request) {
      fileRequests_.push_back(request);
      return restoreFolder_;
    };
    frame_ = std::make_unique<MainFrame>(database, hooks);
    frame_->resize(1200, 800);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
  }

  bool restoreOffered() const {
    frame_->updateCommandStates();
    return frame_->action(kRestoreBackupCommand)->isEnabled();
  }

  void restoreToTheLastBox(const std::string& lastBox) {
    boxes_->clear();
    frame_->action(kRestoreBackupCommand)->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(boxes_->count() > 0 && boxes_->lastText() == lastBox, boxes_->lastText().c_str(),
                              kTimeoutMs);
    QVERIFY(waitUntilIdle());
  }

 private Q_SLOTS:
  void initTestCase() {
    if (!QFileInfo::exists(backupFile(kBackupName))) QSKIP("the real backups beside the checkout are absent");
    resetApplicationState();
    std::ifstream collations(ORODOREV_SHIPPED_COLLATIONS);
    readCollationLines(collations, appState().collations);
    boxes_ = std::make_unique<MessageBoxRecorder>();
    restoreFolder_ = folder_.filePath("restored");
    QVERIFY(QDir().mkpath(restoreFolder_));
    makeFrame(backupFile(kBackupName));
  }

  void cleanupTestCase() {
    frame_.reset();
    boxes_.reset();
    resetApplicationState();
    appState().collations.clear();
  }

  void restoreWritesTheDataFilesAtTheirFullSize() {
    QVERIFY(!restoreOffered());
    QVERIFY(scanThroughTheDialog(*frame_, *boxes_, folder_.path()));
    backupTree_ = treeTexts(*frame_);
    QTRY_VERIFY(restoreOffered());
    restoreToTheLastBox(kRestoredIn + restoreFolder_.toStdString());
    QCOMPARE(fileRequests_.back().kind, FileRequest::Kind::Folder);
    QCOMPARE(QFileInfo(primaryPath()).size(), kPrimaryPages * kPageBytes);
    QCOMPARE(QDir(restoreFolder_).entryList(QDir::Files), QStringList{kPrimaryName});
    QVERIFY(outputLines(*frame_).contains(primaryPath() + ": " + QString::number(kPrimaryPages) + " pages written, " +
                                          QString::number(kPagesInTheBackup) + " of them from the backup."));
    QVERIFY(!frame_->progressBar()->isVisible());
  }

  // The file is emptied first, so that a restore that went ahead shows in its size.
  void anExistingFileIsReplacedOnlyAfterYes() {
    QVERIFY(QFile::resize(primaryPath(), 0));
    boxes_->clear();
    boxes_->setYesNoAnswer(MessageAnswer::No);
    frame_->action(kRestoreBackupCommand)->trigger();
    QTRY_COMPARE(boxes_->count(), size_t{1});
    frame_->waitForWorkers();
    RecordedBox question = boxes_->boxes().front();
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QCOMPARE(question.text, "These files are already in the folder:\n" + primaryPath().toStdString() +
                                "\nDo you want to replace them?");
    QCOMPARE(boxes_->count(), size_t{1});
    QCOMPARE(QFileInfo(primaryPath()).size(), qint64{0});

    boxes_->setYesNoAnswer(MessageAnswer::Yes);
    restoreToTheLastBox(kRestoredIn + restoreFolder_.toStdString());
    QCOMPARE(QFileInfo(primaryPath()).size(), kPrimaryPages * kPageBytes);
  }

  // Stop as the window's Stop asks for it, once the first pages are written.
  void aStoppedRestoreKeepsNoFile() {
    std::unique_ptr<backup::BackupReader> reader = backup::BackupReader::open({backupFile(kBackupName).toStdString()});
    QVERIFY(reader);
    QString stoppedFolder = folder_.filePath("stopped");
    QVERIFY(QDir().mkpath(stoppedFolder));
    StoppingFrame frame;
    appState().busy = 1;
    appState().stopRequest = false;
    bool restored = restoreBackupFiles(*reader, backup::restoreTargets(*reader, stoppedFolder.toStdString()), false,
                                       stoppedFolder.toStdString(), frame);
    QVERIFY(!restored);
    QCOMPARE(frame.boxes, std::vector<std::string>{kRestoreStopped});
    QCOMPARE(frame.lines.back(), std::string(kRestoreStopped));
    QVERIFY(QDir(stoppedFolder).isEmpty());
    QCOMPARE(appState().busy.load(), 0);
    QVERIFY(!appState().stopRequest);
  }

  // The restored file holds the pages where a data file has them: it scans to the
  // same objects as the backup, and as a data file it offers no restore.
  void theRestoredFileScansAsTheBackupDid() {
    QVERIFY(scanThroughTheDialog(*frame_, *boxes_, folder_.path(), [this](RecoveryOptionsDialog& dialog) {
      dialog.databasePathEdit()->setText(primaryPath());
    }));
    QCOMPARE(frame_->databasePath(), primaryPath());
    QCOMPARE(treeTexts(*frame_), backupTree_);
    QTRY_VERIFY(!restoreOffered());
  }
};

int runBackupRestoreTest(int argc, char** argv) {
  BackupRestoreTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "BackupRestoreTest.moc"
