// orodorev-window-tour DATABASE.mdf TABLE [--show-deleted] [--application-menu]: starts
// the window, scans the file (a data file or a backup) through the recovery options
// dialog (with both deleted-record options ticked when asked), lists the table, drops
// down the application button's menu when asked, prints "ready" and waits until it is
// ended. Message boxes are answered without being shown. The screenshot script runs it
// under a virtual display and photographs the screen after "ready".
//
// orodorev-window-tour --dialogs FOLDER: writes pictures of the recovery options
// dialog, the about box and the window in its dark look to FOLDER, for a look by eye.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "app/ApplicationState.h"
#include "app/InstanceGuard.h"
#include "ui/AboutBox.h"
#include "ui/Looks.h"
#include "ui/MessageBoxes.h"
#include "ui/ObjectTreeWidget.h"
#include "ui/RecordsView.h"
#include "ui/RecoveryOptionsDialog.h"
#include "ui/RibbonBar.h"
#include "ui/Startup.h"

namespace {

using namespace orodorev;
using namespace orodorev::ui;

void after(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }

void waitUntil(std::function<bool()> done, std::function<void()> then) {
  if (done()) return then();
  after(100, [done = std::move(done), then = std::move(then)]() mutable { waitUntil(std::move(done), std::move(then)); });
}

void listTable(MainFrame& frame, const QString& table) {
  auto found = frame.tree()->findItems(table, Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) {
    std::fprintf(stderr, "no table %s in the tree\n", qPrintable(table));
    QCoreApplication::exit(1);
    return;
  }
  QTreeWidgetItem* item = found.front();
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
  frame.tree()->scrollToItem(item);
  Q_EMIT frame.tree()->labelClicked(frame.tree()->handleOf(item));
  frame.tree()->setCurrentItem(item);
}

void dropDownApplicationMenu(MainFrame& frame) {
  frame.updateCommandStates();
  QToolButton* button = frame.ribbon()->applicationButton();
  button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
}

}  // namespace

int drawDialogs(const QString& folder) {
  RecoveryOptionsDialog options(nullptr, "/data/Sales.mdf");
  options.show();
  options.grab().save(folder + "/options-dialog.png");
  AboutBox about;
  about.show();
  about.grab().save(folder + "/about-box.png");
  MainFrame frame;
  frame.resize(1000, 640);
  frame.applyLook(216);
  frame.show();
  QElapsedTimer settling;
  settling.start();
  while (settling.elapsed() < 300) QCoreApplication::processEvents();
  frame.grab().save(folder + "/dark-look.png");
  frame.applyLook(kDefaultLook);
  return 0;
}

int main(int argc, char** argv) {
  InstanceGuard guard;
  QApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() == 3 && arguments.at(1) == "--dialogs") {
    initResources();
    return drawDialogs(arguments.at(2));
  }
  if (arguments.size() < 3) {
    std::fprintf(stderr, "usage: orodorev-window-tour DATABASE.mdf TABLE [--show-deleted] [--application-menu]\n");
    return 2;
  }
  QString table = arguments.at(2);
  bool showDeleted = arguments.mid(3).contains("--show-deleted");
  bool applicationMenu = arguments.mid(3).contains("--application-menu");
  setMessageBoxHook([](const std::string&, MessageIcon, MessageButtons) { return MessageAnswer::Ok; });
  StartupOptions options;
  options.databasePath = arguments.at(1);
  auto frame = startUp(guard, options);
  if (!frame) return 1;
  MainFrame* window = frame.get();

  after(500, [window, table, showDeleted, applicationMenu] {
    after(200, [showDeleted] {
      auto* dialog = qobject_cast<RecoveryOptionsDialog*>(QApplication::activeModalWidget());
      if (!dialog) return QCoreApplication::exit(1);
      dialog->logFolderEdit()->setText(QDir::tempPath());
      dialog->showDeleted()->setChecked(showDeleted);
      dialog->showAdvancedDeleted()->setChecked(showDeleted);
      dialog->okButton()->click();
    });
    window->onOpen();  // returns once the dialog was accepted; the scan runs on
    waitUntil([window] { return appState().busy == 0 && window->tree()->topLevelItemCount() > 0; },
              [window, table, applicationMenu] {
                listTable(*window, table);
                waitUntil([window] { return window->recordsView()->pageLabel()->text().startsWith("Page1"); },
                          [window, applicationMenu] {
                            if (applicationMenu) dropDownApplicationMenu(*window);
                            std::printf("ready\n");
                            std::fflush(stdout);
                          });
              });
  });
  return application.exec();
}
