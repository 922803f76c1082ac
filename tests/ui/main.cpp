// Runs one suite of the window's tests: ui_tests SUITE [QtTest options]. The window
// draws offscreen, and the user's settings and Desktop folder are a temporary folder.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include "tests/ui/UiTestSuites.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
  using namespace orodorev::ui::test;
  const std::map<std::string, std::function<int(int, char**)>> suites = {
      {"startup", runStartupTest},         {"commands", runCommandsTest},
      {"options", runOptionsDialogTest},   {"records", runRecordsViewTest},
      {"scan", runScanAndListingTest},     {"saves", runSavesTest},
      {"backups", runBackupRestoreTest},
  };
  if (argc < 2 || !suites.count(argv[1])) {
    std::cerr << "usage: ui_tests startup|commands|options|records|scan|saves|backups [QtTest options]\n";
    return 2;
  }
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qunsetenv("XDG_DESKTOP_DIR");
  qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/.config");
  orodorev::ui::initResources();
  std::string suite = argv[1];
  argv[1] = argv[0];
  return suites.at(suite)(argc - 1, argv + 1);
}
