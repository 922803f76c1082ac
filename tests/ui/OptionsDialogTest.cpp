// The recovery options dialog: its first state, the checks of OK, and what it writes
// to the application state.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/ApplicationState.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RecoveryOptionsDialog.h"

namespace orodorev::ui::test {
namespace {

constexpr const char* kInvalidPath = "Please select valid SQL file path to continue the recovery process.";
constexpr const char* kInvalidFolder = "Please select valid Log file path to continue the recovery process.";

QString touch(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes = {}) {
  QFile file(folder.filePath(name));
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return file.fileName();
}

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    resetApplicationState();
    appState().collations = {{52, {"Zeta_CI_AS", 1252}}, {7, {"Alpha_CI_AS", 1250}}, {9, {"Mid_BIN", 932}}};
  }
  void cleanup() {
    resetApplicationState();
    appState().collations.clear();
  }

  void startsWithTheDefaults() {
    appState().autoCollation = false;
    RecoveryOptionsDialog dialog(nullptr, "/some/file.mdf");
    QCOMPARE(dialog.windowTitle(), QString("Select Corrupted MDF file"));
    QCOMPARE(dialog.modeList()->count(), 2);
    QCOMPARE(dialog.modeList()->itemText(0), QString("Standard Mode"));
    QCOMPARE(dialog.modeList()->itemText(1), QString("Advanced Mode"));
    QCOMPARE(dialog.modeList()->currentIndex(), 0);
    QVERIFY(dialog.autoDetect()->isChecked());
    QVERIFY(!dialog.manual()->isChecked());
    QVERIFY(!dialog.collationList()->isEnabled());
    QVERIFY(appState().autoCollation);  // at once, before OK
    QCOMPARE(dialog.collationList()->count(), 3);
    QCOMPARE(dialog.collationList()->itemText(0), QString("Alpha_CI_AS"));
    QCOMPARE(dialog.collationList()->itemData(0).toLongLong(), 7);
    QCOMPARE(dialog.collationList()->currentIndex(), 0);
    QCOMPARE(appState().manualCollationId, 0);  // preselection is no choice
    for (QCheckBox* box : {dialog.sql2000(), dialog.showDeleted(), dialog.showAdvancedDeleted()})
      QVERIFY(!box->isChecked());
    QCOMPARE(dialog.sql2000()->text(), QString("Is SQL 2000"));
    QCOMPARE(dialog.showDeleted()->text(), QString("Show deleted records"));
    QCOMPARE(dialog.showAdvancedDeleted()->text(), QString("Show Advanced Deleted records"));
    QCOMPARE(dialog.databasePathEdit()->text(), QString("/some/file.mdf"));
    QString desktop = dialog.logFolderEdit()->text();
    QVERIFY(desktop.endsWith("/Desktop"));
    QVERIFY(QFileInfo(desktop).isDir());  // created when missing
  }

  void okChecksThePathAndTheFolder() {
    QTemporaryDir folder;
    QString log = touch(folder, "data_log.ldf");
    QString lower = touch(folder, "lower.mdf");
    QString backup = touch(folder, "nightly.BAK");
    QString backupByItsBytes = touch(folder, "nightly.dump", QByteArray("TAPE\0\0\0\0", 8));
    QString notes = touch(folder, "notes.txt", "TAKE NOTES");
    struct Case {
      QString path;
      QString logFolder;
      const char* box;  // nullptr: accepted
    };
    const Case cases[] = {
        {QString(), folder.path(), kInvalidPath},
        {folder.filePath("missing.mdf"), folder.path(), kInvalidPath},
        {log, folder.path(), kInvalidPath},
        {folder.path(), folder.path(), kInvalidPath},
        {notes, folder.path(), kInvalidPath},
        {backup, folder.path(), nullptr},
        {backupByItsBytes, folder.path(), nullptr},
        {lower, folder.filePath("no-such-folder"), kInvalidFolder},
        {lower, folder.path(), nullptr},
    };
    for (const Case& c : cases) {
      MessageBoxRecorder boxes;
      RecoveryOptionsDialog dialog;
      dialog.databasePathEdit()->setText(c.path);
      dialog.logFolderEdit()->setText(c.logFolder);
      dialog.open();
      dialog.okButton()->click();
      if (c.box) {
        QCOMPARE(boxes.texts(), std::vector<std::string>{c.box});
        QVERIFY(dialog.isVisible());
      } else {
        QCOMPARE(boxes.count(), size_t{0});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
      }
    }
    QCOMPARE(appState().databaseFilePath, lower.toStdString());
    QCOMPARE(appState().logFolder, folder.path().toStdString() + "/");
  }

  void okWritesTheChoices() {
    QTemporaryDir folder;
    QString file = touch(folder, "data.MDF");
    RecoveryOptionsDialog dialog;
    dialog.databasePathEdit()->setText(file);
    dialog.logFolderEdit()->setText(folder.path() + "/");
    dialog.modeList()->setCurrentIndex(1);
    dialog.sql2000()->setChecked(true);
    dialog.showDeleted()->setChecked(true);
    dialog.showAdvancedDeleted()->setChecked(true);
    dialog.manual()->click();
    QVERIFY(dialog.collationList()->isEnabled());
    QVERIFY(!appState().autoCollation);
    dialog.okButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const RecoveryOptions& options = dialog.options();
    QCOMPARE(options.recoveryMode, RecoveryMode::Advanced);
    QVERIFY(options.isSql2000 && options.showDeleted && options.showAdvancedDeleted);
    QCOMPARE(options.manualCollationId, std::optional<int64_t>(0));  // never chosen: the previous id
    QCOMPARE(appState().recoveryMode, RecoveryMode::Advanced);
    QCOMPARE(appState().logFolder, folder.path().toStdString() + "/");
    QVERIFY(appState().showDeleted && appState().showAdvancedDeleted && appState().isSql2000);
  }

  void collationChoiceAndCancel() {
    {
      RecoveryOptionsDialog dialog;
      dialog.manual()->click();
      QComboBox* list = dialog.collationList();
      list->setCurrentIndex(2);
      Q_EMIT list->activated(2);
      QCOMPARE(appState().manualCollationId, 52);
      dialog.autoDetect()->click();
      QVERIFY(!list->isEnabled());
      dialog.manual()->click();
      dialog.cancelButton()->click();
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(appState().manualCollationId, 52);
    RecoveryOptionsDialog again;
    again.cancelButton()->click();
    QVERIFY(appState().autoCollation);
  }

  void browseButtonsFillTheEdits() {
    QTemporaryDir folder;
    QString file = touch(folder, "picked.mdf");
    MessageBoxRecorder boxes;
    RecoveryOptionsDialog dialog;
    dialog.setFileChooser([&](QWidget*) { return folder.filePath("vanished.mdf"); });
    dialog.browseFileButton()->click();
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Please select valid mdf file."});
    QVERIFY(dialog.databasePathEdit()->text().isEmpty());
    dialog.setFileChooser([&](QWidget*) { return file; });
    dialog.browseFileButton()->click();
    QCOMPARE(dialog.databasePathEdit()->text(), file);
    dialog.setFolderChooser([&](QWidget*) { return "  " + folder.path() + " "; });
    dialog.browseFolderButton()->click();
    QCOMPARE(dialog.logFolderEdit()->text(), folder.path());
    dialog.setFolderChooser([&](QWidget*) { return folder.filePath("gone"); });
    dialog.browseFolderButton()->click();
    QCOMPARE(dialog.logFolderEdit()->text(), folder.path());
  }
};

int runOptionsDialogTest(int argc, char** argv) {
  OptionsDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "OptionsDialogTest.moc"
