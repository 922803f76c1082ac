// Start-up: the collation table with and without collation.txt, a second copy of the
// program refused, and the look kept across two starts.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/ApplicationState.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Looks.h"
#include "ui/Startup.h"
#include "ui/Texts.h"

namespace orodorev::ui::test {

class StartupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    resetApplicationState();
    appState().collations.clear();
    QSettings(kSettingsKey, kApplicationTitle).clear();
  }
  void cleanup() { resetApplicationState(); }

  // Both ways start without a word; only the collation table differs.
  void startsWithAndWithoutCollationFile_data() {
    QTest::addColumn<bool>("shipped");
    QTest::newRow("with collation.txt") << true;
    QTest::newRow("without collation.txt") << false;
  }

  void startsWithAndWithoutCollationFile() {
    QFETCH(bool, shipped);
    QTemporaryDir folder;
    if (shipped) QVERIFY(QFile::copy(ORODOREV_SHIPPED_COLLATIONS, folder.filePath("collation.txt")));
    InstanceGuard guard(folder.path().toStdString());
    MessageBoxRecorder boxes;
    StartupOptions options;
    options.collationFolder = folder.path().toStdString() + "/";
    auto frame = startUp(guard, options);
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->windowTitle(), QString(kApplicationTitle));
    QCOMPARE(appState().collations.size() > 100, shipped);
    QCOMPARE(appState().collations.empty(), !shipped);
    QCOMPARE(boxes.count(), size_t{0});
  }

  void refusesASecondInstance() {
    QTemporaryDir folder;
    InstanceGuard first(folder.path().toStdString());
    InstanceGuard second(folder.path().toStdString());
    QVERIFY(first.firstInstance());
    QVERIFY(!second.firstInstance());
    MessageBoxRecorder boxes;
    StartupOptions options;
    options.collationFolder = folder.path().toStdString() + "/";
    QVERIFY(!startUp(second, options));
    QCOMPARE(boxes.texts(), std::vector<std::string>{kAnotherInstance});
    QCOMPARE(boxes.boxes().front().icon, MessageIcon::Information);
  }

  void keepsTheLookAcrossStarts() {
    QTemporaryDir folder;
    StartupOptions options;
    options.collationFolder = folder.path().toStdString() + "/";
    {
      InstanceGuard guard(folder.path().toStdString());
      auto frame = startUp(guard, options);
      QCOMPARE(appState().applicationLook, kDefaultLook);  // no value yet
      QCOMPARE(QSettings(kSettingsKey, kApplicationTitle).value(kLookValueName).toInt(), kDefaultLook);
      QVERIFY(frame->action(kDefaultLook)->isChecked());
      frame->action(216)->trigger();
      QVERIFY(frame->action(216)->isChecked());
      QVERIFY(!frame->action(kDefaultLook)->isChecked());
    }
    appState().applicationLook = 0;
    InstanceGuard guard(folder.path().toStdString());
    auto frame = startUp(guard, options);
    QCOMPARE(appState().applicationLook, 216);
    QVERIFY(frame->action(216)->isChecked());
    QCOMPARE(QSettings(kSettingsKey, kApplicationTitle).value(kLookValueName).toInt(), 216);
    frame->applyLook(kDefaultLook);
  }
};

int runStartupTest(int argc, char** argv) {
  StartupTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "StartupTest.moc"
