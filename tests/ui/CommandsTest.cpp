// The frame's commands: every refusal while a worker runs, Stop with its question,
// closing while busy and while idle, Help, About, and the save and snapshot commands
// before any scan.

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <optional>

#include "app/ApplicationState.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AboutBox.h"
#include "ui/FrameStatusBar.h"
#include "ui/MainFrame.h"
#include "ui/RecordsView.h"
#include "ui/RibbonBar.h"
#include "ui/Texts.h"

namespace orodorev::ui::test {

// Each test builds a fresh frame with no database whose hooks record exits, opened URLs and file
// requests instead of carrying them out; init clears those records and the application state
// before each test.
class CommandsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainFrame> makeFrame() {
    FrameHooks hooks;
    // Recording the code instead of exiting keeps the test process alive and lets a test see
    // whether and how the frame ended.
    hooks.exitProcess = [this](int code) { exitCode_ = code; };
    hooks.openUrl = [this](const QUrl& url) {
      opened_ = url;
      return true;
    };
    hooks.chooseFile = [this](const FileRequest& request) {
      fileRequests_.push_back(request);
      // An empty string stands for a cancelled dialog.
      return QString();  // cancelled
    };
    auto frame = std::make_unique<MainFrame>(QString(), hooks);
    frame->show();
    return frame;
  }

  // Empty until the frame calls exitProcess.
  std::optional<int> exitCode_;
  QUrl opened_;
  std::vector<FileRequest> fileRequests_;

 private Q_SLOTS:
  void init() {
    resetApplicationState();
    exitCode_.reset();
    opened_.clear();
    fileRequests_.clear();
  }
  void cleanup() { resetApplicationState(); }

  void buildsTheRibbonStatusBarCaptionBarAndPanes() {
    auto frame = makeFrame();
    struct Expected {
      int id;
      const char* text;
      const char* tooltip;
    };
    // Each command id with the text and tooltip of its action; the id is also kept in the action's
    // commandId property.
    const Expected commands[] = {
        {313, "Open", "Open Database file"},          {314, "Stop", "Stop running process"},
        {315, "Save SQL Data", "Save recovered data"}, {340, "Save records", "Save selected records"},
        {344, "Save table", "Save full table"},         {341, "Load", "Load Snapshot"},
        {342, "Save", "Save Snapshot"},                 {319, "Help", "Help for Dodada RUD Orodorev"},
        {343, "About", "About Dodada RUD Orodorev"},
    };
    for (const Expected& expected : commands) {
      QAction* action = frame->action(expected.id);
      QVERIFY2(action, expected.text);
      QCOMPARE(action->text(), QString(expected.text));
      QCOMPARE(action->toolTip(), QString(expected.tooltip));
      QCOMPARE(action->property("commandId").toInt(), expected.id);
    }
    QStringList panels;
    // One label per ribbon panel; the first panel's label is empty.
    for (RibbonPanel* panel : frame->ribbon()->panels()) panels << panel->findChild<QLabel*>()->text();
    QCOMPARE(panels, (QStringList{"", "Save Data in CSV", "Recovery SnapShot", "About"}));
    QCOMPARE(frame->ribbon()->applicationButton()->size(), QSize(42, 42));
    // Ids 210 to 218 are checkable actions.
    for (int look = 210; look <= 218; ++look) QVERIFY(frame->action(look)->isCheckable());

    QCOMPARE(frame->windowTitle(), QString(kApplicationTitle));
    QCOMPARE(frame->captionLabel()->text(), QString(kFirstCaption));
    QVERIFY(frame->captionBar()->isVisible());
    QCOMPARE(frame->treePane()->windowTitle(), QString(kTreePaneTitle));
    QCOMPARE(frame->outputDock()->windowTitle(), QString(kOutputPaneTitle));
    for (QDockWidget* pane : {frame->treePane(), frame->outputDock()}) {
      QVERIFY(!(pane->features() & QDockWidget::DockWidgetClosable));
      QVERIFY(!(pane->features() & QDockWidget::DockWidgetFloatable));
    }
    QCOMPARE(frame->dockWidgetArea(frame->treePane()), Qt::LeftDockWidgetArea);
    QCOMPARE(frame->dockWidgetArea(frame->outputDock()), Qt::BottomDockWidgetArea);
    QVERIFY(frame->frameStatusBar()->link()->text().contains(kWebSite));
    QCOMPARE(frame->frameStatusBar()->link()->accessibleName(), QString(kProductName));
    QCOMPARE(frame->frameStatusBar()->title()->text(), QString(kApplicationTitle));
    QVERIFY(!frame->progressBar()->isVisible());
    // After the resize a short wait lets the layout settle: the bar sits at (250, 3), 17 high and
    // 560 narrower than the status bar.
    frame->resize(1000, 700);
    QTest::qWait(20);
    QRect bar = frame->progressBar()->geometry();
    QCOMPARE(bar.topLeft(), QPoint(250, 3));
    QCOMPARE(bar.size(), QSize(frame->frameStatusBar()->width() - 560, 17));

    // Before any listing only the empty definition box shows.
    RecordsView* view = frame->recordsView();
    QVERIFY(view->definitionBox()->isVisible());
    QVERIFY(view->definitionBox()->toPlainText().isEmpty());
    QVERIFY(!view->list()->isVisible());
    QVERIFY(!view->pageLabel()->isVisible());
    QVERIFY(!view->previousButton()->isVisible());
    QCOMPARE(view->previousButton()->toolTip(), QString("Previous Records"));
    QCOMPARE(view->nextButton()->toolTip(), QString("Next Records"));
  }

  // While a worker runs, each command shows one Information box; Help and About ask to stop first,
  // and the other commands ask to wait.
  void refusesEveryCommandWhileBusy() {
    auto frame = makeFrame();
    MessageBoxRecorder boxes;
    appState().busy = 1;
    struct Case {
      int command;
      const char* text;
    };
    const Case cases[] = {
        {kOpenCommand, kWaitForRunningProcess},        {kSaveSqlDataCommand, kWaitForRunningProcess},
        {kSaveRecordsCommand, kWaitForRunningProcess}, {kSaveTableCommand, kWaitForRunningProcess},
        {kLoadSnapshotCommand, kWaitForRunningProcess}, {kSaveSnapshotCommand, kWaitForRunningProcess},
        {kHelpCommand, kStopToContinue},               {kAboutCommand, kStopToContinue},
    };
    for (const Case& c : cases) {
      boxes.clear();
      frame->action(c.command)->trigger();
      QCOMPARE(boxes.texts(), std::vector<std::string>{c.text});
      QCOMPARE(boxes.boxes().front().icon, MessageIcon::Information);
    }
    QVERIFY(opened_.isEmpty());

    boxes.clear();
    // Closing while busy asks to stop first and never reaches exitProcess.
    frame->close();
    QCOMPARE(boxes.texts(), std::vector<std::string>{kStopToClose});
    QVERIFY(!exitCode_);

    // A click in the tree or on a paging button waits the same way.
    boxes.clear();
    // QTRY waits for the box, because a tree click shows it later rather than at once.
    frame->onTreeLabelClicked(kNoTreeItem);
    QTRY_COMPARE(boxes.texts(), std::vector<std::string>{kWaitForRunningProcess});
    // Cleared here, while the frame still exists, so that its teardown sees no running worker.
    appState().busy = 0;
  }

  // Stop is enabled only while busy; No leaves busy and stopRequest alone, and Yes clears busy and
  // sets stopRequest at once.
  void stopAsksAndStopsOnlyOnYes() {
    auto frame = makeFrame();
    MessageBoxRecorder boxes;
    frame->updateCommandStates();
    QVERIFY(!frame->action(kStopCommand)->isEnabled());

    appState().busy = 1;
    frame->updateCommandStates();
    QVERIFY(frame->action(kStopCommand)->isEnabled());
    boxes.setYesNoAnswer(MessageAnswer::No);
    frame->action(kStopCommand)->trigger();
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Are you sure to stop the running process?"});
    QCOMPARE(boxes.boxes().front().buttons, MessageButtons::YesNo);
    QCOMPARE(appState().busy.load(), 1);
    QVERIFY(!appState().stopRequest);

    boxes.setYesNoAnswer(MessageAnswer::Yes);
    frame->action(kStopCommand)->trigger();
    QCOMPARE(appState().busy.load(), 0);
    QVERIFY(appState().stopRequest.load());
    // The command goes disabled once the frame updates its command states.
    QTRY_VERIFY(!frame->action(kStopCommand)->isEnabled());
  }

  // No keeps the window open; Yes with a log file path shows a second box naming that file, then
  // exits with -1.
  void closingWhenIdleAsksShowsTheLogAndEnds() {
    auto frame = makeFrame();
    MessageBoxRecorder boxes;
    boxes.setYesNoAnswer(MessageAnswer::No);
    frame->close();
    QCOMPARE(boxes.texts(), std::vector<std::string>{kCloseQuestion});
    QCOMPARE(boxes.boxes().front().icon, MessageIcon::Question);
    QVERIFY(!exitCode_);
    QVERIFY(frame->isVisible());

    QTemporaryDir folder;
    // The log file is created empty before its path is set in the state.
    QString log = folder.filePath("TarvelSQLDbRec_log_1-1-2024-1-1-1.txt");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    appState().logFilePath = log.toStdString();
    boxes.clear();
    boxes.setYesNoAnswer(MessageAnswer::Yes);
    frame->close();
    QCOMPARE(boxes.texts(), (std::vector<std::string>{kCloseQuestion, kLogFilePathPrefix + log.toStdString()}));
    QCOMPARE(exitCode_, std::optional<int>(-1));
  }

  // Help goes through the openUrl hook to a local page ending in help/index.html.
  void helpOpensTheShippedPage() {
    auto frame = makeFrame();
    frame->action(kHelpCommand)->trigger();
    QVERIFY(opened_.isLocalFile());
    QVERIFY(opened_.toLocalFile().endsWith("help/index.html"));
  }

  // Before a scan the save commands have nothing to save and ask for no file; Load
  // snapshot asks for one, and a cancelled dialog does nothing.
  void saveAndSnapshotCommandsWithoutADatabase() {
    auto frame = makeFrame();
    MessageBoxRecorder boxes;
    // Every save command refuses before a scan and asks for no file.
    for (int command : {kSaveSqlDataCommand, kSaveRecordsCommand, kSaveTableCommand, kSaveSnapshotCommand}) {
      boxes.clear();
      frame->action(command)->trigger();
      QTRY_COMPARE(boxes.texts(), std::vector<std::string>{"Please select database file to scan records."});
    }
    QVERIFY(fileRequests_.empty());
    boxes.clear();
    frame->action(kLoadSnapshotCommand)->trigger();
    // Load snapshot asks for a file to open with its own filter; the cancelled dialog leaves no
    // box and no busy worker.
    QTRY_COMPARE(fileRequests_.size(), size_t{1});
    QCOMPARE(fileRequests_.front().kind, FileRequest::Kind::OpenFile);
    QCOMPARE(fileRequests_.front().filter, QString(".TvlMDF Files (*.MDFTVL)"));
    frame->waitForWorkers();
    QCOMPARE(boxes.count(), size_t{0});
    QCOMPARE(appState().busy.load(), 0);
  }

  // The About box is modal, so trigger() returns only once it closes; the zero-delay timer runs
  // inside its event loop to check and then close it.
  void aboutBoxIgnoresEnterAndEscape() {
    auto frame = makeFrame();
    bool checked = false;
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      QCOMPARE(box->windowTitle(), QString(kApplicationTitle));
      QVERIFY(box->websiteLink()->text().contains(kWebSite));
      QCOMPARE(box->websiteLink()->toolTip(), QString("Company website"));
      QVERIFY(box->supportLink()->text().contains(QString("mailto:") + kSupportEmail));
      QCOMPARE(box->supportLink()->toolTip(), QString("Support email address"));
      QVERIFY(box->salesLink()->text().contains(QString("mailto:") + kSalesEmail));
      QCOMPARE(box->salesLink()->toolTip(), QString("Sales email address"));
      auto* ok = box->findChild<QPushButton*>("aboutOk");
      ok->setFocus();
      // Return, Enter and Escape on the button and on the box must all leave it open.
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(ok, key);
        QTest::keyClick(box, key);
        QVERIFY(box->isVisible());
      }
      QPoint before = box->pos();
      // Dragging from (200, 150) to (240, 170) must move the box by (40, 20).
      QTest::mousePress(box, Qt::LeftButton, {}, QPoint(200, 150));
      QMouseEvent move(QEvent::MouseMove, QPointF(240, 170), box->mapToGlobal(QPointF(240, 170)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(box, &move);
      QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(240, 170));
      QCOMPARE(box->pos(), before + QPoint(40, 20));
      checked = true;
      ok->click();
    });
    frame->action(kAboutCommand)->trigger();
    // Set inside the timer, so a box that never opened fails here.
    QVERIFY(checked);
  }
};

// Runs every slot of this class with Qt Test's own arguments and returns its result.
int runCommandsTest(int argc, char** argv) {
  CommandsTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "CommandsTest.moc"
