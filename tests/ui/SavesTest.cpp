// The save and snapshot commands in the window, after a scan of a real Northwind file:
// Save table, Save records and Save SQL Data write what they say, Stop during an
// export keeps no file that looks complete, a snapshot saved and loaded again gives
// the same tree; and after a scan with deleted records shown, they are coloured.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <sqlite3.h>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "storage/Snapshot.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ExportDialog.h"
#include "ui/MainFrame.h"
#include "ui/ObjectTreeWidget.h"
#include "ui/OutputPane.h"
#include "ui/RecordsView.h"
#include "ui/RecoveryOptionsDialog.h"

namespace orodorev::ui::test {
namespace {

constexpr int kTimeoutMs = 120000;
constexpr int kOrderDetailsRows = 2155;
const char* const kSavedIn = "Data saved successfully in path ";

QStringList fileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// The number of rows of a table in an SQLite file, or -1.
int64_t sqliteRowCount(const QString& path, const std::string& table) {
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string query = "SELECT count(*) FROM \"" + table + "\"";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

}  // namespace

class SavesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<MessageBoxRecorder> boxes_;
  QTemporaryDir folder_;
  std::vector<FileRequest> fileRequests_;
  QString chosenFile_;
  std::function<std::optional<ExportChoice>(const QStringList&)> exportChooser_;
  QStringList scannedTree_;  // before any listing added a table's structure

  void makeFrame(const QString& database) {
    FrameHooks hooks;
    hooks.exitProcess = [](int) {};
    hooks.chooseFile = [this](const FileRequest& request) {
      fileRequests_.push_back(request);
      return chosenFile_;
    };
    hooks.chooseExport = [this](const QStringList& tables) { return exportChooser_(tables); };
    frame_ = std::make_unique<MainFrame>(database, hooks);
    frame_->resize(1200, 800);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
  }

  void listTable(const QString& table) {
    QTreeWidgetItem* item = findTreeItem(*frame_, table, findTreeItem(*frame_, "User Tables"));
    QVERIFY(item);
    QVERIFY(waitUntilIdle());
    // A click that lands while the window is still settling is lost: it is given again.
    auto listed = [this] { return frame_->recordsView()->pageLabel()->text().startsWith("Page1"); };
    for (int attempt = 0; attempt < 4 && !listed(); ++attempt) {
      clickTreeLabel(*frame_, item);
      if (QTest::qWaitFor(listed, kTimeoutMs / 4)) break;
    }
    QVERIFY(listed());
    QVERIFY(waitUntilIdle());
  }

  // Triggers a command and waits for the box that ends it.
  void runToTheLastBox(int command, const std::string& lastBox) {
    boxes_->clear();
    frame_->action(command)->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(boxes_->count() > 0 && boxes_->lastText() == lastBox, boxes_->lastText().c_str(),
                              kTimeoutMs);
    QVERIFY(waitUntilIdle());
  }

 private Q_SLOTS:
  void initTestCase() {
    resetApplicationState();
    std::ifstream collations(ORODOREV_SHIPPED_COLLATIONS);
    readCollationLines(collations, appState().collations);
    boxes_ = std::make_unique<MessageBoxRecorder>();
    makeFrame(corpusFile("v655_northwind.mdf"));
  }

  void cleanupTestCase() {
    frame_.reset();
    boxes_.reset();
    resetApplicationState();
    appState().collations.clear();
  }

  void savesOfRowsNeedAListedTable() {
    QVERIFY(scanThroughTheDialog(*frame_, *boxes_, folder_.path()));
    scannedTree_ = treeTexts(*frame_);
    boxes_->clear();
    frame_->action(kSaveTableCommand)->trigger();
    QTRY_COMPARE(boxes_->texts(), std::vector<std::string>{"Please select the table from tree which you want to save"});
    boxes_->clear();
    frame_->action(kSaveRecordsCommand)->trigger();
    QTRY_COMPARE(boxes_->texts(), std::vector<std::string>{"Please select the table from tree which you want to save"});
    QVERIFY(fileRequests_.empty());
  }

  void saveTableWritesEveryRowOfTheListedTable() {
    listTable("dbo.Order Details");
    QCOMPARE(frame_->recordsView()->model()->rowCount(), 1000);
    chosenFile_ = folder_.filePath("order details.csv");
    runToTheLastBox(kSaveTableCommand, kSavedIn + chosenFile_.toStdString());
    QCOMPARE(fileRequests_.back().kind, FileRequest::Kind::SaveFile);
    QCOMPARE(fileRequests_.back().suggestedName, QString("dbo.Order Details.csv"));
    QStringList lines = fileLines(chosenFile_);
    QCOMPARE(lines.size(), kOrderDetailsRows + 1);
    QCOMPARE(lines.front(), QString("OrderID,ProductID,UnitPrice,Quantity,Discount"));
    QCOMPARE(lines.back(), QString("11077,77,13.0000,2,0"));
    QVERIFY(outputLines(*frame_).contains("dbo.Order Details: 2155 rows exported."));
    QVERIFY(!frame_->progressBar()->isVisible());
  }

  void saveRecordsWritesTheSelectedRows() {
    RecordsView* view = frame_->recordsView();
    view->list()->clearSelection();
    chosenFile_ = folder_.filePath("records.csv");
    boxes_->clear();
    frame_->action(kSaveRecordsCommand)->trigger();
    QTRY_COMPARE(boxes_->texts(), std::vector<std::string>{"Please select the records which you want to save"});

    QItemSelectionModel* selection = view->list()->selectionModel();
    for (int row : {5, 0, 2})
      selection->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    runToTheLastBox(kSaveRecordsCommand, kSavedIn + chosenFile_.toStdString());
    QStringList expected{"OrderID,ProductID,UnitPrice,Quantity,Discount"};
    for (int row : {0, 2, 5}) expected << rowTexts(*view->model(), row, 5).join(",");
    QCOMPARE(fileLines(chosenFile_), expected);
  }

  void saveSqlDataWritesAScriptAndAnSqliteFile() {
    QStringList offered;
    QString script = folder_.filePath("northwind.sql");
    exportChooser_ = [&](const QStringList& tables) -> std::optional<ExportChoice> {
      offered = tables;
      return ExportChoice{ExportFormat::Sql, script, tables};
    };
    runToTheLastBox(kSaveSqlDataCommand, kSavedIn + script.toStdString());
    QVERIFY(offered.contains("dbo.Order Details"));
    QVERIFY(offered.contains("dbo.Customers"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains("CREATE TABLE [dbo].[Order Details]"));
    QVERIFY(text.contains("INSERT INTO [dbo].[Order Details]"));
    QVERIFY(text.contains("\nGO"));

    QString database = folder_.filePath("two tables.db");
    exportChooser_ = [&](const QStringList&) -> std::optional<ExportChoice> {
      return ExportChoice{ExportFormat::Sqlite, database, {"dbo.Order Details", "dbo.Region"}};
    };
    runToTheLastBox(kSaveSqlDataCommand, kSavedIn + database.toStdString());
    QCOMPARE(sqliteRowCount(database, "dbo.Order Details"), kOrderDetailsRows);
    QCOMPARE(sqliteRowCount(database, "dbo.Region"), 4);
    QCOMPARE(sqliteRowCount(database, "dbo.Orders"), -1);
  }

  // The dialog the command shows by default: where, which form, which tables.
  void exportDialogGivesTheChoice() {
    QStringList browsed;
    ExportDialog dialog(frame_.get(), {"dbo.A", "dbo.B", "dbo.C"}, [&](const FileRequest& request) {
      browsed << (request.kind == FileRequest::Kind::Folder ? "folder" : request.defaultSuffix);
      return QString("/out/place");
    });
    dialog.okButton()->click();
    QCOMPARE(boxes_->lastText(), std::string("Please choose where to save the data."));
    dialog.formatButton(ExportFormat::Csv)->setChecked(true);
    dialog.browseButton()->click();
    QCOMPARE(dialog.targetEdit()->text(), QString("/out/place"));
    QVERIFY(!dialog.tableList()->isEnabled());
    dialog.chosenTablesButton()->setChecked(true);
    QVERIFY(dialog.tableList()->isEnabled());
    dialog.okButton()->click();
    QCOMPARE(boxes_->lastText(), std::string("Please tick at least one table to save."));
    dialog.tableList()->item(2)->setCheckState(Qt::Checked);
    dialog.tableList()->item(0)->setCheckState(Qt::Checked);
    dialog.okButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.choice().format, ExportFormat::Csv);
    QCOMPARE(dialog.choice().target, QString("/out/place"));
    QCOMPARE(dialog.choice().tables, (QStringList{"dbo.A", "dbo.C"}));
    dialog.formatButton(ExportFormat::Sqlite)->setChecked(true);
    dialog.browseButton()->click();
    QCOMPARE(browsed, (QStringList{"folder", "db"}));
  }

  // Stop as soon as the first table is written: the script is not left behind, under
  // its name or as an unfinished file.
  void stopDuringAnExportKeepsNoCompleteFile() {
    QString script = folder_.filePath("stopped.sql");
    QStringList tables{"dbo.Region"};
    for (int k = 0; k < 100; ++k) tables << "dbo.Order Details";
    exportChooser_ = [&](const QStringList&) -> std::optional<ExportChoice> {
      return ExportChoice{ExportFormat::Sql, script, tables};
    };
    QAbstractItemModel* lines = frame_->outputPane()->lines();
    bool stopped = false;
    auto connection = connect(lines, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
      for (int row = first; row <= last && !stopped; ++row) {
        if (!lines->data(lines->index(row, 0)).toString().startsWith("dbo.Region: ")) continue;
        frame_->updateCommandStates();  // as its timer does, in case it has not run yet
        stopped = frame_->action(kStopCommand)->isEnabled();
        frame_->action(kStopCommand)->trigger();
      }
    });
    runToTheLastBox(kSaveSqlDataCommand, "Saving was stopped; no unfinished file was kept.");
    disconnect(connection);
    QVERIFY(stopped);
    QVERIFY(!QFile::exists(script));
    QVERIFY(!QFile::exists(script + ".partial"));
    QVERIFY(outputLines(*frame_).contains("Export stopped: the unfinished output was removed."));
  }

  void snapshotSavedAndLoadedGivesTheSameTree() {
    QVERIFY(scannedTree_.size() > 50);
    frame_->tree()->setCurrentItem(findTreeItem(*frame_, "dbo.Orders"));
    chosenFile_ = folder_.filePath("northwind");
    std::string snapshot = chosenFile_.toStdString() + ".MDFTVL";
    runToTheLastBox(kSaveSnapshotCommand, "Snapshot Saved successfully in path " + snapshot);
    QCOMPARE(fileRequests_.back().filter, QString(kSnapshotNameFilter));
    QCOMPARE(fileRequests_.back().defaultSuffix, QString(kSnapshotExtension));
    QVERIFY(QFile::exists(QString::fromStdString(snapshot)));

    chosenFile_ = QString::fromStdString(snapshot);
    runToTheLastBox(kLoadSnapshotCommand, "Scanning process completed.");
    QCOMPARE(fileRequests_.back().kind, FileRequest::Kind::OpenFile);
    QCOMPARE(fileRequests_.back().filter, QString(kSnapshotNameFilter));
    QVERIFY(appState().snapshotMode);
    QCOMPARE(appState().snapshotPath, snapshot);
    QCOMPARE(treeTexts(*frame_), scannedTree_);
    listTable("dbo.Order Details");  // the listing reads the database the snapshot opened
    QCOMPARE(frame_->recordsView()->pageLabel()->text(), QString("Page1 - [1000](1-1000) Records"));
  }

  // A real file with deleted records, scanned with both deleted-record options: the
  // ghost and the carved row of a table are drawn apart, each saying how it was found.
  void deletedRowsAreColoured() {
    QVERIFY(!frame_->recordsView()->model()->data(frame_->recordsView()->model()->index(0, 0), Qt::BackgroundRole)
                 .isValid());  // a live row
    makeFrame(corpusFile("v661_ybaros.mdf"));
    QVERIFY(scanThroughTheDialog(*frame_, *boxes_, folder_.path(), [](RecoveryOptionsDialog& dialog) {
      dialog.showDeleted()->setChecked(true);
      dialog.showAdvancedDeleted()->setChecked(true);
    }));
    listTable("dbo.rsvmiscTBL");
    const RecordsModel& model = *frame_->recordsView()->model();
    // the table is empty: one ghost record and 33 records carved from the pages' free space
    QCOMPARE(model.rowCount(), 34);
    QStringList origins;
    for (int row = 0; row < model.rowCount(); ++row) {
      origins << model.rowOrigin(row);
      QVERIFY(model.data(model.index(row, 1), Qt::BackgroundRole).isValid());
    }
    QCOMPARE(origins.count("ghost"), 1);
    QCOMPARE(origins.count("carved"), 33);
    int ghost = static_cast<int>(origins.indexOf("ghost"));
    int carved = ghost == 0 ? 1 : 0;
    QVERIFY(model.data(model.index(ghost, 0), Qt::ToolTipRole)
                .toString()
                .startsWith("Deleted row (ghost record): still on the page, marked deleted"));
    QVERIFY(model.data(model.index(carved, 0), Qt::ToolTipRole)
                .toString()
                .startsWith("Deleted row carved from free space on the page"));
    QVERIFY(model.data(model.index(ghost, 0), Qt::BackgroundRole) !=
            model.data(model.index(carved, 0), Qt::BackgroundRole));
  }

  // A copy of a real file with one page of dbo.Albums changed behind its checksum: the
  // tree marks the table, and its rows from that page are drawn apart, their tooltip
  // naming the page and its fault; the rows of its other pages are plain.
  void damagedRowsAreMarked() {
    QString copy = folder_.filePath("damaged music store.mdf");
    QVERIFY(QFile::copy(corpusFile("v706_mvcmusicstore.mdf"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    QByteArray firstAlbum = QByteArray("A\0 \0C\0o\0p\0l\0a\0n\0d\0", 18);
    int at = static_cast<int>(bytes.indexOf(firstAlbum));
    QVERIFY(at > 0);
    int page = at / 8192;
    // A byte of the header's reserved part: only the checksum notices.
    QVERIFY(file.seek(int64_t{page} * 8192 + 70));
    QVERIFY(file.write("\x5A", 1) == 1);
    file.close();

    makeFrame(copy);
    QVERIFY(scanThroughTheDialog(*frame_, *boxes_, folder_.path()));
    QTreeWidgetItem* albums = findTreeItem(*frame_, "dbo.Albums", findTreeItem(*frame_, "User Tables"));
    QVERIFY(albums);
    QVERIFY(!albums->icon(0).isNull());
    QVERIFY(albums->toolTip(0).contains("1 of its pages failed their checks: 1:" + QString::number(page)));
    listTable("dbo.Albums");
    const RecordsModel& model = *frame_->recordsView()->model();
    QVERIFY(model.rowCount() > 0);
    int damaged = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
      if (model.rowOrigin(row) != "damaged") {
        QVERIFY(!model.data(model.index(row, 0), Qt::BackgroundRole).isValid());
        continue;
      }
      ++damaged;
      QVERIFY(model.data(model.index(row, 0), Qt::BackgroundRole).isValid());
      QVERIFY(model.data(model.index(row, 0), Qt::ToolTipRole)
                  .toString()
                  .startsWith("Damaged row: read from a page that failed its checks, its values may be wrong (page 1:" +
                              QString::number(page) + " failed its checks: checksum mismatch)"));
    }
    QVERIFY(damaged > 0 && damaged < model.rowCount());
  }
};

int runSavesTest(int argc, char** argv) {
  SavesTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "SavesTest.moc"
