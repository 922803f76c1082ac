// A scan of a real Northwind file driven through the recovery options dialog, then
// the clicks a user makes: a table listed and paged, a view's definition, a resize,
// and a second scan whose lines follow the first's.

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MainFrame.h"
#include "ui/ObjectTreeWidget.h"
#include "ui/RecordsView.h"
#include "ui/RecoveryOptionsDialog.h"

namespace orodorev::ui::test {
namespace {

constexpr int kTimeoutMs = 180000;
const char* const kScanCompleted = "Scanning process completed.";

// Whether every wanted line appears in lines, in this order.
bool inOrder(const QStringList& lines, const QStringList& wanted) {
  qsizetype at = 0;
  for (const QString& line : wanted) {
    at = lines.indexOf(line, at);
    if (at < 0) {
      qWarning() << "missing in order:" << line;
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace

class ScanAndListingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<MessageBoxRecorder> boxes_;
  QTemporaryDir logs_;
  QString database_ = corpusFile("v655_northwind.mdf");

  void scanThroughTheDialog() {
    QVERIFY(test::scanThroughTheDialog(*frame_, *boxes_, logs_.path(), [this](RecoveryOptionsDialog& dialog) {
      QCOMPARE(dialog.databasePathEdit()->text(), database_);  // the frame's file argument
    }));
  }

  void waitUntilIdle() { QVERIFY(test::waitUntilIdle()); }

  void waitForListing(const QString& pageLabel) {
    QTRY_COMPARE_WITH_TIMEOUT(frame_->recordsView()->pageLabel()->text(), pageLabel, kTimeoutMs);
    waitUntilIdle();
  }

  QStringList firstRow() const {
    frame_->recordsView()->repaint();
    return rowTexts(*frame_->recordsView()->model(), 0, 5);
  }

 private Q_SLOTS:
  void initTestCase() {
    resetApplicationState();
    std::ifstream collations(ORODOREV_SHIPPED_COLLATIONS);
    readCollationLines(collations, appState().collations);
    boxes_ = std::make_unique<MessageBoxRecorder>();
    FrameHooks hooks;
    hooks.exitProcess = [](int) {};
    frame_ = std::make_unique<MainFrame>(database_, hooks);
    frame_->resize(1200, 800);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
  }

  void cleanupTestCase() {
    frame_.reset();
    boxes_.reset();
    resetApplicationState();
    appState().collations.clear();
  }

  void scanShowsItsLinesCaptionsProgressAndTree() {
    QSignalSpy captions(frame_.get(), &MainFrame::captionChanged);
    QSignalSpy progress(frame_->progressBar(), &QProgressBar::valueChanged);
    scanThroughTheDialog();

    QStringList lines = outputLines(*frame_);
    QVERIFY(inOrder(lines, {database_ + " File is selected for recovery....", "Browse File Path:\t" + database_,
                            "Standard mode is selected for file recovery.", "Scanning of file starts...",
                            "Database version:  SQL Server 2008", "Collation Type: SQL_Latin1_General_CP1_CI_AS",
                            "Creating Tree.........", "Process done.........",
                            "Scanning completed for selected mdf file."}));
    QCOMPARE(appState().outputLineCounter, lines.size());
    QStringList captionTexts;
    for (const QList<QVariant>& call : captions) captionTexts << call.at(0).toString();
    QVERIFY(inOrder(captionTexts, {database_, "Creating Tree.........", "Process done.........",
                                   "Scanning completed for selected mdf file"}));
    QCOMPARE(frame_->captionLabel()->text(), QString("Scanning completed for selected mdf file"));
    QVERIFY(progress.count() > 10);
    QVERIFY(!frame_->progressBar()->isVisible());
    QVERIFY(boxes_->boxes().back().icon == MessageIcon::Information);

    QTreeWidget* tree = frame_->tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QString("Northwind"));
    QStringList folders;
    for (int k = 0; k < root->childCount(); ++k) folders << root->child(k)->text(0);
    QCOMPARE(folders, (QStringList{"Views", "Programmability", "Tables"}));
    QTreeWidgetItem* userTables = findTreeItem(*frame_, "User Tables");
    QVERIFY(userTables);
    QTreeWidgetItem* orderDetails = findTreeItem(*frame_, "dbo.Order Details", userTables);
    QVERIFY(orderDetails);
    QVERIFY(orderDetails->font(0).bold());
    QCOMPARE(orderDetails->toolTip(0), QString("dbo.Order Details"));
    QVERIFY(findTreeItem(*frame_, "dbo.Invoices", findTreeItem(*frame_, "Views")));
  }

  void clickingATableListsAndPagesItsRows() {
    QTreeWidgetItem* table = findTreeItem(*frame_, "dbo.Order Details", findTreeItem(*frame_, "User Tables"));
    QVERIFY(table);
    clickTreeLabel(*frame_, table);
    waitForListing("Page1 - [1000](1-1000) Records");
    RecordsView* view = frame_->recordsView();
    QVERIFY(view->list()->isVisible());
    QVERIFY(!view->definitionBox()->isVisible());
    QVERIFY(view->pageLabel()->isVisible());
    QVERIFY(!view->previousButton()->isEnabled());
    QVERIFY(view->nextButton()->isEnabled());
    QCOMPARE(view->model()->rowCount(), 1000);
    QCOMPARE(headers(*view->model(), view->model()->headerCount()),
             (QStringList{"OrderID", "ProductID", "UnitPrice", "Quantity", "Discount"}));
    QCOMPARE(frame_->captionLabel()->text(), QString("dbo.Order Details[1000]"));
    QCOMPARE(outputLines(*frame_).back(), QString(kScanCompleted));
    QCOMPARE(frame_->tree()->currentItem(), table);
    QStringList page1 = firstRow();

    view->nextButton()->click();
    waitForListing("Page2 - [1000](1001-2000) Records");
    QVERIFY(view->previousButton()->isEnabled());
    QVERIFY(view->nextButton()->isEnabled());
    QCOMPARE(frame_->captionLabel()->text(), QString("1000 rows to 2000"));

    view->nextButton()->click();
    waitForListing("Page3 - [155](2001-2155) Records");
    QVERIFY(view->previousButton()->isEnabled());
    QVERIFY(!view->nextButton()->isEnabled());
    QCOMPARE(view->model()->rowCount(), 155);
    QCOMPARE(firstRow(), (QStringList{"11022", "69", "36.0000", "30", "0"}));

    view->previousButton()->click();
    waitForListing("Page2 - [1000](1001-2000) Records");
    view->previousButton()->click();
    waitForListing("Page1 - [1000](1-1000) Records");
    QVERIFY(!view->previousButton()->isEnabled());
    QVERIFY(view->nextButton()->isEnabled());
    QCOMPARE(firstRow(), page1);
  }

  void resizeShowsRecords() {
    frame_->resize(frame_->width() - 60, frame_->height() - 40);
    QTRY_COMPARE(frame_->recordsView()->pageLabel()->text(), QString("Records"));
  }

  void clickingAViewShowsItsDefinition() {
    QTreeWidgetItem* invoices = findTreeItem(*frame_, "dbo.Invoices", findTreeItem(*frame_, "Views"));
    QVERIFY(invoices);
    clickTreeLabel(*frame_, invoices);
    RecordsView* view = frame_->recordsView();
    QTRY_VERIFY_WITH_TIMEOUT(view->definitionBox()->toPlainText().contains("create view Invoices"), kTimeoutMs);
    waitUntilIdle();
    QVERIFY(view->definitionBox()->isVisible());
    QVERIFY(!view->list()->isVisible());
    QVERIFY(!view->previousButton()->isVisible());
    QCOMPARE(frame_->captionLabel()->text(), QString("dbo.Invoices[0]"));
  }

  // A press on the item's picture selects it but lists nothing.
  void pressesBesideALabelListNothing() {
    QTreeWidgetItem* table = findTreeItem(*frame_, "dbo.Orders", findTreeItem(*frame_, "User Tables"));
    QVERIFY(table);
    ObjectTreeWidget* tree = frame_->tree();
    tree->scrollToItem(table);
    QRect label = tree->labelRect(table);
    size_t lines = outputLines(*frame_).size();
    QPoint onIcon(label.left() - tree->iconSize().width() / 2, label.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onIcon);
    QTest::qWait(200);
    QCOMPARE(static_cast<size_t>(outputLines(*frame_).size()), lines);
    QCOMPARE(tree->currentItem(), table);  // selected all the same
  }

  void outputLinesAccumulateOverTwoRuns() {
    QStringList first = outputLines(*frame_);
    scanThroughTheDialog();
    QStringList both = outputLines(*frame_);
    QVERIFY(both.size() > first.size());
    QCOMPARE(both.mid(0, first.size()), first);
    QCOMPARE(both.at(first.size()), database_ + " File is selected for recovery....");
    QCOMPARE(appState().outputLineCounter, both.size());
    // The listing works on the new scan's database.
    QTreeWidgetItem* table = findTreeItem(*frame_, "dbo.Order Details", findTreeItem(*frame_, "User Tables"));
    clickTreeLabel(*frame_, table);
    waitForListing("Page1 - [1000](1-1000) Records");
  }
};

int runScanAndListingTest(int argc, char** argv) {
  ScanAndListingTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "ScanAndListingTest.moc"
