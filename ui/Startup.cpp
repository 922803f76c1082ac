#include "ui/Startup.h"

#include <QApplication>
#include <QScreen>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "ui/MessageBoxes.h"
#include "ui/Texts.h"

static void initUiResources() { Q_INIT_RESOURCE(orodorev_ui); }

namespace orodorev::ui {

void initResources() { initUiResources(); }

std::unique_ptr<MainFrame> startUp(const InstanceGuard& guard, const StartupOptions& options) {
  initResources();
  QCoreApplication::setOrganizationName(kSettingsKey);
  QCoreApplication::setApplicationName(kApplicationTitle);
  QApplication::setWindowIcon(QIcon(":/icons/application.svg"));
  if (!guard.firstInstance()) {
    showMessageBox(nullptr, kAnotherInstance);
    return nullptr;
  }
  std::string folder = options.collationFolder.empty() ? executableFolder() : options.collationFolder;
  readCollationTable(folder, appState().collations);
  auto frame = std::make_unique<MainFrame>(options.databasePath, options.hooks);
  // Without a window manager nothing maximizes the window, so it starts screen-sized.
  if (QScreen* screen = QGuiApplication::primaryScreen()) frame->setGeometry(screen->availableGeometry());
  frame->showMaximized();
  return frame;
}

}  // namespace orodorev::ui
