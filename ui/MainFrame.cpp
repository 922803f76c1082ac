#include "ui/MainFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "app/ApplicationState.h"
#include "app/CollationTable.h"
#include "export/ExportTable.h"
#include "run/DatabaseOpening.h"
#include "run/SnapshotCommands.h"
#include "storage/Snapshot.h"
#include "ui/AboutBox.h"
#include "ui/BackupRestoreCommand.h"
#include "ui/FrameStatusBar.h"
#include "ui/Looks.h"
#include "ui/MessageBoxes.h"
#include "ui/ObjectTreeWidget.h"
#include "ui/OutputPane.h"
#include "ui/RecordsView.h"
#include "ui/RecoveryOptionsDialog.h"
#include "ui/RibbonBar.h"
#include "ui/Texts.h"
#include "ui/UiThread.h"

namespace orodorev::ui {
namespace {

constexpr int kCommandStateIntervalMs = 100;
// Wide enough for the bold names of the tables three levels down.
constexpr int kTreePaneWidth = 320;
constexpr int kOutputPaneHeight = 100;
constexpr const char* kSelectRecordsFirst = "Please select the records which you want to save";
constexpr const char* kCsvFilter = "CSV Files (*.csv)";
constexpr const char* kNotReadFromBackup = "The loaded database was not read from a backup.";
constexpr const char* kNoDataFiles = "The backup set holds no data file.";
constexpr const char* kReplaceQuestion = "These files are already in the folder:\n%1\nDo you want to replace them?";

QString oneLineEach(const std::vector<std::string>& texts) {
  QStringList joined;
  for (const std::string& text : texts) joined << toQString(text);
  return joined.join('\n');
}

int clampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

QSettings frameSettings() { return QSettings(kSettingsKey, kApplicationTitle); }

}  // namespace

MainFrame::MainFrame(const QString& databasePath, FrameHooks hooks)
    : databasePath_(databasePath), hooks_(std::move(hooks)) {
  setObjectName("mainFrame");
  if (!hooks_.exitProcess) hooks_.exitProcess = [](int code) { std::_Exit(code); };
  if (!hooks_.openUrl) hooks_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!hooks_.chooseFile) hooks_.chooseFile = [this](const FileRequest& request) { return chooseWithDialog(this, request); };
  if (!hooks_.chooseExport) {
    hooks_.chooseExport = [this](const QStringList& tables) -> std::optional<ExportChoice> {
      ExportDialog dialog(this, tables, hooks_.chooseFile);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.choice();
    };
  }

  setWindowTitle(kApplicationTitle);
  setWindowIcon(QIcon(":/icons/application.svg"));
  buildRibbon();
  buildStatusBar();
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  buildCaptionBar();
  view_ = new RecordsView(this);
  setCentralWidget(view_);
  buildPanes();
  connect(view_, &RecordsView::previousRecordsClicked, this, &MainFrame::onPreviousRecords);
  connect(view_, &RecordsView::nextRecordsClicked, this, &MainFrame::onNextRecords);
  connect(tree_, &ObjectTreeWidget::labelClicked, this, &MainFrame::onTreeLabelClicked);
  // An error that escapes a command or a save ends that work alone and says so.
  for (SerialWorker* worker : {&commands_, &exports_}) {
    worker->setFailureHandler([this](const std::string& what) {
      std::string text = "The work stopped on an unexpected error: " + what;
      bridge_.reportLine(text);
      bridge_.showProgressBar(false);
      appState().busy = 0;
      bridge_.showMessageBox(text, MessageIcon::Information, MessageButtons::Ok);
    });
  }

  applyLook(frameSettings().value(kLookValueName, kDefaultLook).toInt());
  setCaptionText(kFirstCaption);
  showProgressBar(false);
  setWindowState(Qt::WindowMaximized);
  appState().outputLineCounter = 0;
  runLog_.close();

  scan_ = std::make_unique<ScanController>(bridge_, *tree_, runLog_);
  auto* commandStates = new QTimer(this);
  connect(commandStates, &QTimer::timeout, this, &MainFrame::updateCommandStates);
  commandStates->start(kCommandStateIntervalMs);
  updateCommandStates();
}

MainFrame::~MainFrame() {
  if (appState().busy != 0) {
    appState().busy = 0;
    appState().stopRequest = true;
  }
  waitForWorkers();
}

void MainFrame::waitForWorkers() {
  std::atomic<bool> ended{false};
  commands_.start([this, &ended] {
    listing_.reset();
    exports_.join();
    scan_->waitForWorker();
    ended = true;
  });
  while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  commands_.join();
}

QAction* MainFrame::addCommand(int id, const char* text, const char* icon, const char* tooltip,
                               void (MainFrame::*handler)()) {
  auto* command = new QAction(QIcon(icon), text, this);
  command->setObjectName(QString("command%1").arg(id));
  command->setProperty("commandId", id);
  command->setToolTip(tooltip);
  command->setStatusTip(tooltip);
  connect(command, &QAction::triggered, this, handler);
  actions_[id] = command;
  return command;
}

QAction* MainFrame::action(int command) const {
  auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

void MainFrame::buildRibbon() {
  ribbon_ = new RibbonBar(this);
  QAction* open = addCommand(kOpenCommand, "Open", ":/icons/open.svg", "Open Database file", &MainFrame::onOpen);
  QAction* stop = addCommand(kStopCommand, "Stop", ":/icons/stop.svg", "Stop running process", &MainFrame::onStop);
  QAction* saveSql = addCommand(kSaveSqlDataCommand, "Save SQL Data", ":/icons/save-sql-data.svg",
                                "Save recovered data", &MainFrame::onSaveSqlData);
  QAction* restore = addCommand(kRestoreBackupCommand, "Restore Backup Files...", ":/icons/restore-backup.svg",
                                "Write the data files of the loaded backup into a folder", &MainFrame::onRestoreBackup);
  QAction* saveRecords = addCommand(kSaveRecordsCommand, "Save records", ":/icons/save-records.svg",
                                    "Save selected records", &MainFrame::onSaveRecords);
  QAction* saveTable = addCommand(kSaveTableCommand, "Save table", ":/icons/save-table.svg", "Save full table",
                                  &MainFrame::onSaveTable);
  QAction* load = addCommand(kLoadSnapshotCommand, "Load", ":/icons/load-snapshot.svg", "Load Snapshot",
                             &MainFrame::onLoadSnapshot);
  QAction* save = addCommand(kSaveSnapshotCommand, "Save", ":/icons/save-snapshot.svg", "Save Snapshot",
                             &MainFrame::onSaveSnapshot);
  QAction* help = addCommand(kHelpCommand, "Help", ":/icons/help.svg", "Help for Dodada RUD Orodorev",
                             &MainFrame::onHelp);
  QAction* about = addCommand(kAboutCommand, "About", ":/icons/about.svg", "About Dodada RUD Orodorev",
                              &MainFrame::onAbout);
  QAction* caption = addCommand(kCaptionBarCommand, "Caption Bar", ":/icons/caption.svg", "Show the caption bar",
                                &MainFrame::onCaptionBar);
  ribbon_->addPanel(QString(), {open, stop, saveSql, restore});
  ribbon_->addPanel("Save Data in CSV", {saveRecords, saveTable});
  ribbon_->addPanel("Recovery SnapShot", {load, save});
  ribbon_->addPanel("About", {help, about});

  auto* looksMenu = new QMenu(this);
  auto* looksGroup = new QActionGroup(this);
  looksGroup->setExclusive(true);
  for (const Look& look : looks()) {
    auto* item = new QAction(look.name, looksGroup);
    item->setObjectName(QString("command%1").arg(look.id));
    item->setProperty("commandId", look.id);
    item->setCheckable(true);
    int id = look.id;
    connect(item, &QAction::triggered, this, [this, id] { applyLook(id); });
    actions_[id] = item;
    looksMenu->addAction(item);
  }
  ribbon_->styleButton()->setMenu(looksMenu);

  auto* applicationMenu = new QMenu(this);
  applicationMenu->addAction(open);
  applicationMenu->addAction(restore);
  applicationMenu->addSeparator();
  applicationMenu->addMenu(looksMenu)->setText("Style");
  applicationMenu->addAction(caption);
  applicationMenu->addSeparator();
  QAction* exit = applicationMenu->addAction("Exit");
  exit->setObjectName("exitCommand");
  connect(exit, &QAction::triggered, this, &QWidget::close);
  ribbon_->applicationButton()->setMenu(applicationMenu);
  // The application button's key tip is "f".
  auto* applicationKey = new QAction(this);
  applicationKey->setShortcut(QKeySequence("Alt+F"));
  connect(applicationKey, &QAction::triggered, ribbon_->applicationButton(), &QToolButton::showMenu);
  addAction(applicationKey);

  auto* bar = new QToolBar("Ribbon", this);
  bar->setObjectName("ribbonBar");
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->toggleViewAction()->setVisible(false);
  bar->addWidget(ribbon_);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, bar);
}

void MainFrame::buildCaptionBar() {
  captionBar_ = new QToolBar("Caption bar", this);
  captionBar_->setObjectName("captionBar");
  captionBar_->setMovable(false);
  captionBar_->setFloatable(false);
  captionBar_->toggleViewAction()->setVisible(false);
  captionBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  auto* message = new QWidget(captionBar_);
  auto* layout = new QHBoxLayout(message);
  layout->setContentsMargins(6, 2, 6, 2);
  auto* icon = new QLabel(message);
  icon->setPixmap(QIcon(":/icons/caption.svg").pixmap(16, 16));
  captionText_ = new QLabel(message);
  captionText_->setObjectName("captionText");
  captionText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(icon);
  layout->addWidget(captionText_, 1);
  captionBar_->addWidget(message);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, captionBar_);
}

void MainFrame::buildPanes() {
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);

  auto* treeFrame = new QFrame(this);
  treeFrame->setFrameShape(QFrame::Box);
  treeFrame->setFrameShadow(QFrame::Plain);
  treeFrame->setLineWidth(1);
  treeFrame->setForegroundRole(QPalette::Mid);
  auto* treeLayout = new QVBoxLayout(treeFrame);
  treeLayout->setContentsMargins(1, 1, 1, 1);
  tree_ = new ObjectTreeWidget(treeFrame);
  tree_->setFrameShape(QFrame::NoFrame);
  treeLayout->addWidget(tree_);
  treeFrame->setFocusProxy(tree_);

  treePane_ = new QDockWidget(kTreePaneTitle, this);
  treePane_->setObjectName("objectTreePane");
  treePane_->setFeatures(QDockWidget::DockWidgetMovable);
  treePane_->setAllowedAreas(Qt::AllDockWidgetAreas);
  treePane_->setWidget(treeFrame);
  addDockWidget(Qt::LeftDockWidgetArea, treePane_);

  output_ = new OutputPane(this);
  outputDock_ = new QDockWidget(kOutputPaneTitle, this);
  outputDock_->setObjectName("outputPane");
  outputDock_->setFeatures(QDockWidget::DockWidgetMovable);
  outputDock_->setAllowedAreas(Qt::AllDockWidgetAreas);
  outputDock_->setWidget(output_);
  addDockWidget(Qt::BottomDockWidgetArea, outputDock_);

  resizeDocks({treePane_}, {kTreePaneWidth}, Qt::Horizontal);
  resizeDocks({outputDock_}, {kOutputPaneHeight + 30}, Qt::Vertical);
}

void MainFrame::buildStatusBar() {
  status_ = new FrameStatusBar(this);
  setStatusBar(status_);
}

QProgressBar* MainFrame::progressBar() const { return status_->progressBar(); }

void MainFrame::setProgressRange(int64_t low, int64_t high) {
  QProgressBar* bar = progressBar();
  bar->setRange(clampToInt(low), std::max(clampToInt(low), clampToInt(high)));
  bar->setValue(std::clamp(0, bar->minimum(), bar->maximum()));
}

void MainFrame::setProgressPosition(int64_t position) {
  QProgressBar* bar = progressBar();
  bar->setValue(std::clamp(clampToInt(position), bar->minimum(), bar->maximum()));
}

void MainFrame::showProgressBar(bool visible) { progressBar()->setVisible(visible); }

void MainFrame::setCaptionText(const QString& text) {
  captionText_->setText(text);
  Q_EMIT captionChanged(text);
}

void MainFrame::appendOutputLine(const QString& text) { output_->appendLine(text); }

void MainFrame::updateCommandStates() {
  action(kStopCommand)->setEnabled(appState().busy != 0);
  action(kRestoreBackupCommand)->setEnabled(backupLoaded());
  for (const Look& look : looks()) action(look.id)->setChecked(look.id == appState().applicationLook);
}

// Also asked while the window is built, before the scan controller is.
bool MainFrame::backupLoaded() const {
  return scan_ && scannedBackup_ && !scan_->workerRunning() && scan_->outcome() == ScanOutcome::Completed;
}

bool MainFrame::refusedWhileBusy(const char* text) {
  if (appState().busy == 0) return false;
  showMessageBox(this, text);
  return true;
}

void MainFrame::onOpen() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  RecoveryOptionsDialog dialog(this, databasePath_);
  if (dialog.exec() != QDialog::Accepted) return;
  databasePath_ = QString::fromStdString(dialog.options().databasePath);
  startScan(dialog.options());
}

// A job that Stop left winding down must end before the records view and the loaded
// database are reset, so this waits on the command thread.
void MainFrame::startScan(const RecoveryOptions& options) {
  commands_.start([this, options] {
    resetAndScan(options.databasePath, [this, &options] { return scan_->open(options); });
  });
}

void MainFrame::resetAndScan(const std::string& databasePath, const std::function<bool()>& open) {
  listing_.reset();
  if (appState().busy != 0) return showBox(kWaitForRunningProcess);
  exports_.join();
  view_->clearAll();
  view_->showList(false);
  view_->showPageLabel(false);
  view_->showButtons(false);
  view_->enablePrevious(false);
  view_->enableNext(false);
  view_->showDefinition(true);
  if (!open()) return;
  ++scanRuns_;
  scannedBackup_ = isBackupFile(databasePath);
}

void MainFrame::onStop() { scan_->stop(); }

void MainFrame::showBox(const std::string& text) {
  bridge_.showMessageBox(text, MessageIcon::Information, MessageButtons::Ok);
}

QString MainFrame::chooseFile(const FileRequest& request) {
  return onUiThread(this, [&] { return hooks_.chooseFile(request); });
}

bool MainFrame::readyToSave() {
  if (appState().busy != 0) {
    showBox(kWaitForRunningProcess);
    return false;
  }
  exports_.join();
  if (!ensureListing()) {
    showBox(kSelectDatabaseFirst);
    return false;
  }
  listing_->wait();
  return true;
}

// The database and catalog stay loaded while the save runs: every job that would
// reset or read them first waits for the export thread.
void MainFrame::startSave(std::function<void(SaveCommands&)> save) {
  int32_t idle = 0;
  if (!appState().busy.compare_exchange_strong(idle, 1)) return showBox(kWaitForRunningProcess);
  appState().stopRequest = false;
  exports_.start([this, file = scan_->database(), catalog = scan_->catalog(), save = std::move(save)] {
    SaveCommands commands(*file, *catalog, bridge_);
    commands.takeOverBusyFlag();
    save(commands);
  });
}

// Rows found again after a delete carry how they were found into the saved data,
// as the records list marks them.
ExportOptions MainFrame::exportOptions() const {
  ExportOptions options;
  options.advancedMode = scan_->advancedMode();
  options.markOrigin = appState().showDeleted || appState().showAdvancedDeleted;
  return options;
}

void MainFrame::onSaveSqlData() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  commands_.start([this] {
    if (!readyToSave()) return;
    QStringList tables;
    for (const std::string& name : userTableNames(*scan_->catalog())) tables << toQString(name);
    std::optional<ExportChoice> choice = onUiThread(this, [&] { return hooks_.chooseExport(tables); });
    if (!choice || choice->target.isEmpty()) return;
    std::vector<std::string> names;
    for (const QString& name : choice->tables) names.push_back(name.toStdString());
    startSave([format = choice->format, target = choice->target.toStdString(), names = std::move(names),
               options = exportOptions()](SaveCommands& commands) { commands.saveData(format, target, names, options); });
  });
}

void MainFrame::onSaveTable() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  commands_.start([this] {
    if (!readyToSave()) return;
    std::optional<std::string> table = listing_->listedTable();
    if (!table) return showBox(kSelectTreeItemFirst);
    QString path = chooseFile({FileRequest::Kind::SaveFile, "Save table", kCsvFilter, "csv",
                               toQString(*table + ".csv")});
    if (path.isEmpty()) return;
    startSave([table = *table, path = path.toStdString(), options = exportOptions()](SaveCommands& commands) {
      commands.saveTable(table, path, options);
    });
  });
}

// The selected rows as the list shows them; NULLs from what the listing kept of them.
void MainFrame::onSaveRecords() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  commands_.start([this] {
    if (!readyToSave()) return;
    std::optional<std::string> table = listing_->listedTable();
    if (!table) return showBox(kSelectTreeItemFirst);
    ShownRows rows;
    std::vector<int> selected;
    onUiThread(this, [&] {
      const RecordsModel& model = *view_->model();
      for (int c = 0; c < model.headerCount(); ++c)
        rows.columns.push_back(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
      for (const QModelIndex& index : view_->list()->selectionModel()->selectedRows()) selected.push_back(index.row());
      std::sort(selected.begin(), selected.end());
      for (int row : selected) {
        std::vector<std::string> texts;
        for (int c = 0; c < model.headerCount(); ++c)
          texts.push_back(model.data(model.index(row, c), Qt::DisplayRole).toString().toStdString());
        rows.texts.push_back(std::move(texts));
      }
    });
    if (rows.texts.empty()) return showBox(kSelectRecordsFirst);
    const std::vector<ListedRow>& listed = listing_->browser().listedRows();
    bool marked = exportOptions().markOrigin;
    if (marked) rows.columns.insert(rows.columns.begin(), "_state");
    for (size_t k = 0; k < selected.size(); ++k) {
      size_t at = static_cast<size_t>(selected[k]);
      std::vector<bool> nulls = at < listed.size() ? listed[at].nulls : std::vector<bool>{};
      if (marked) {
        rows.texts[k].insert(rows.texts[k].begin(), at < listed.size() ? listedRowState(listed[at]) : "live");
        nulls.insert(nulls.begin(), false);
      }
      rows.nulls.push_back(std::move(nulls));
    }
    QString path = chooseFile({FileRequest::Kind::SaveFile, "Save records", kCsvFilter, "csv",
                               toQString(*table + " records.csv")});
    if (path.isEmpty()) return;
    startSave([rows = std::move(rows), path = path.toStdString()](SaveCommands& commands) {
      commands.saveRecords(rows, path);
    });
  });
}

// The files are planned and the user asked here; only the writing holds the busy flag.
void MainFrame::onRestoreBackup() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  commands_.start([this] {
    if (!readyToSave()) return;
    if (!backupReaderOf(*scan_->database())) return showBox(kNotReadFromBackup);
    QString folder = chooseFile({FileRequest::Kind::Folder, "Restore Backup Files", {}, {}, {}});
    if (!folder.isEmpty()) restoreInto(folder);
  });
}

void MainFrame::restoreInto(const QString& folder) {
  const backup::BackupReader& reader = *backupReaderOf(*scan_->database());
  std::vector<backup::RestoreTarget> targets = backup::restoreTargets(reader, folder.toStdString());
  if (targets.empty()) return showBox(kNoDataFiles);
  if (std::optional<std::string> input = targetThatIsAnInput(reader, targets))
    return showBox(*input + " is a file the backup is read from; please choose another folder.");
  std::vector<std::string> existing = existingTargets(targets);
  if (!existing.empty() &&
      bridge_.showMessageBox(QString(kReplaceQuestion).arg(oneLineEach(existing)).toStdString(), MessageIcon::Question,
                             MessageButtons::YesNo) != MessageAnswer::Yes)
    return;
  int32_t idle = 0;
  if (!appState().busy.compare_exchange_strong(idle, 1)) return showBox(kWaitForRunningProcess);
  appState().stopRequest = false;
  exports_.start([this, &reader, targets = std::move(targets), overwrite = !existing.empty(),
                  folder = folder.toStdString()] { restoreBackupFiles(reader, targets, overwrite, folder, bridge_); });
}

// Both snapshot commands read files and the loaded database, so they run on the
// command thread once nothing else uses the database.
void MainFrame::onLoadSnapshot() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  commands_.start([this] {
    if (appState().busy != 0) return showBox(kWaitForRunningProcess);
    std::optional<SnapshotScan> snapshot = prepareSnapshotScan(*scan_, [this]() -> std::optional<std::string> {
      QString path = chooseFile({FileRequest::Kind::OpenFile, "Load Snapshot", kSnapshotNameFilter, {}, {}});
      if (path.isEmpty()) return std::nullopt;
      return path.toStdString();
    });
    if (snapshot)
      resetAndScan(snapshot->header.databasePath, [this, &snapshot] { return scan_->openSnapshot(*snapshot); });
  });
}

void MainFrame::onSaveSnapshot() {
  if (refusedWhileBusy(kWaitForRunningProcess)) return;
  commands_.start([this] {
    if (appState().busy == 0) {
      exports_.join();
      scan_->waitForWorker();
    }
    saveSnapshot(*scan_, [this]() -> std::optional<std::string> {
      QString path = chooseFile({FileRequest::Kind::SaveFile, "Save Snapshot", kSnapshotNameFilter, kSnapshotExtension,
                                 {}});
      if (path.isEmpty()) return std::nullopt;
      return path.toStdString();
    });
  });
}

void MainFrame::onHelp() {
  if (refusedWhileBusy(kStopToContinue)) return;
  QString page = QString::fromStdString(executableFolder()) + kHelpPageName;
  hooks_.openUrl(QUrl::fromLocalFile(page));
}

void MainFrame::onAbout() {
  if (refusedWhileBusy(kStopToContinue)) return;
  AboutBox box(this);
  box.exec();
}

void MainFrame::applyLook(int look) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  appState().applicationLook = look;
  const Look& chosen = lookOf(look);
  if (QApplication::style()->name().compare(chosen.styleName, Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(chosen.styleName));
  QApplication::setPalette(paletteOf(look));
  ribbon_->setPanelColour(ribbonColourOf(look));
  updateCommandStates();
  update();
  QApplication::restoreOverrideCursor();
  frameSettings().setValue(kLookValueName, look);
}

void MainFrame::onCaptionBar() {
  captionBar_->show();
  captionBar_->updateGeometry();
}

// The listing works on the database of the last completed scan; a scan that Stop
// left winding down must have ended before the listing may use what it loaded.
bool MainFrame::ensureListing() {
  if (listing_ && listingRun_ == scanRuns_) return true;
  listing_.reset();
  scan_->waitForWorker();
  if (scan_->outcome() != ScanOutcome::Completed || !scan_->database() || !scan_->catalog()) return false;
  listing_ = std::make_unique<ListingController>(*scan_->database(), *scan_->catalog(), scan_->frame(), *tree_, *view_,
                                                 scan_->scanModuleValues(), scan_->advancedMode());
  listingRun_ = scanRuns_;
  return true;
}

void MainFrame::onTreeLabelClicked(TreeItem item) {
  commands_.start([this, item] {
    if (appState().busy != 0 && !listing_) return showBox(kWaitForRunningProcess);
    if (appState().busy == 0) {
      exports_.join();
      if (!ensureListing()) return;
    }
    listing_->click(item);
  });
}

void MainFrame::onPreviousRecords() {
  commands_.start([this] {
    if (appState().busy == 0) exports_.join();
    if (listing_) listing_->previous();
  });
}

void MainFrame::onNextRecords() {
  commands_.start([this] {
    if (appState().busy == 0) exports_.join();
    if (listing_) listing_->next();
  });
}

// Closing asks first and then ends the process at once. The process's end closes
// the data file; nothing is saved here (the look was saved when it was chosen).
void MainFrame::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (refusedWhileBusy(kStopToClose)) return;
  if (showMessageBox(this, kCloseQuestion, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) return;
  QString logPath = QString::fromStdString(appState().logFilePath);
  if (!logPath.isEmpty() && QFileInfo(logPath).isFile()) showMessageBox(this, kLogFilePathPrefix + logPath.toStdString());
  hooks_.exitProcess(-1);
}

}  // namespace orodorev::ui
