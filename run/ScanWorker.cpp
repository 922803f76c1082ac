/*
 * ScanController runs one scan at a time on a worker thread. open or openSnapshot claims the
 * shared busy flag and starts the worker with a new job number. The worker prepares the run, opens
 * and loads the database, reports version and collation, builds the object tree, then reports
 * failing pages and reads module values. Every exit path clears busy through endBusy, which acts
 * only for the newest job. Lines go through a RunFrame that also writes the run log and flags scan
 * errors, and a flagged error unloads the database. stop clears busy and sets the shared stop
 * request.
 */
#include "run/ScanWorker.h"

#include "run/DatabaseOpening.h"

#include "rows/ModuleValues.h"

#include <map>

#include "app/ApplicationState.h"
#include "catalog/PageOwners.h"
#include "run/DatabaseCheck.h"
#include "storage/AllocationState.h"

namespace orodorev {
namespace {

constexpr const char* kFileSelectedSuffix = " File is selected for recovery....";
constexpr const char* kBrowsePathPrefix = "Browse File Path:\t";
constexpr const char* kAdvancedModeLine = "Advanced mode is selected for file recovery.";
constexpr const char* kStandardModeLine = "Standard mode is selected for file recovery.";
constexpr const char* kScanStarts = "Scanning of file starts...";
constexpr const char* kScanAborted = "Scanning process aborted.";
constexpr const char* kTreeNotBuilt =
    "Whether it is not valid mdf file or highly corrupted, select another file to recover.";
constexpr const char* kUnknownVersion = "Database version: Unknown SQL Version";
constexpr const char* kVersionPrefix = "Database version: ";
constexpr const char* kUnknownCollation = "Unknown Collation";
constexpr const char* kCollationPrefix = "Collation Type: ";
constexpr const char* kScanCompletedCaption = "Scanning completed for selected mdf file";
constexpr const char* kScanCompletedLine = "Scanning completed for selected mdf file.";
constexpr const char* kScanCompletedBox = "Scanning process completed.";

std::string collapseDoubledBackslashes(std::string path) {
  // Each doubled backslash loses one backslash. The search resumes after the kept backslash, so
  // four in a row become two, and three become two.
  for (size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\", at + 1))
    path.erase(at, 1);
  return path;
}

void showInformation(FramePort& frame, const std::string& text) {
  frame.showMessageBox(text, MessageIcon::Information, MessageButtons::Ok);
}

}  // namespace

ScanController::ScanController(FramePort& frame, TreePort& tree, RunLog& log, ScanHooks hooks)
    : log_(log),
      frame_(frame, log, [this] { scanErrorReported_ = true; }),
      objectTree_(tree),
      hooks_(std::move(hooks)) {
  // A damaged file must not take the program down with it: an error that escapes the
  // scan ends the scan, says so, and leaves the program ready for the next one.
  worker_.setFailureHandler([this](const std::string& what) {
    std::string text = "The scan stopped on an unexpected error: " + what;
    // Unlike endBusy, this handler clears busy whatever the job, and it records the outcome as
    // tree not built.
    reportLine(text);
    frame_.showProgressBar(false);
    outcome_ = ScanOutcome::TreeNotBuilt;
    appState().busy = 0;
    showInformation(frame_, text);
  });
}

// Joining here means no job keeps running after the controller's members are gone.
ScanController::~ScanController() { waitForWorker(); }

bool ScanController::admitRun() {
  // Busy is checked and set on the calling thread before the worker starts, which admits one run
  // at a time.
  if (appState().busy != 0) {
    showInformation(frame_, kWaitForRunningProcess);
    return false;
  }
  appState().busy = 1;
  return true;
}

bool ScanController::open(const RecoveryOptions& options) {
  if (!admitRun()) return false;
  // Every run gets a new job number, so when an older job later calls endBusy, it leaves busy
  // alone.
  uint64_t job = ++currentJob_;
  // options are captured by value, so the worker does not depend on the caller's object staying
  // alive.
  worker_.start([this, job, options] { runJob(job, options); });
  return true;
}

bool ScanController::openSnapshot(const SnapshotScan& snapshot) {
  if (!admitRun()) return false;
  uint64_t job = ++currentJob_;
  worker_.start([this, job, snapshot] {
    // Clears any stop request left from an earlier run, as runJob does.
    appState().stopRequest = false;
    beginSnapshotRun(snapshot);
    outcome_ = scan(job);
  });
  return true;
}

bool ScanController::stop() {
  // Returns false when nothing is busy or the user does not answer Yes. On Yes, busy is cleared at
  // once, so admitRun accepts a new run before the stopped worker has ended.
  if (appState().busy == 0) return false;
  MessageAnswer answer =
      frame_.showMessageBox(kStopQuestion, MessageIcon::Information, MessageButtons::YesNo);
  if (answer != MessageAnswer::Yes) return false;
  appState().busy = 0;
  appState().stopRequest = true;
  return true;
}

void ScanController::waitForWorker() { worker_.join(); }

void ScanController::runJob(uint64_t job, const RecoveryOptions& options) {
  // Any stop request was aimed at a worker that has ended by now.
  appState().stopRequest = false;
  beginRun(options);
  outcome_ = scan(job);
}

// The part of Open that changes what an earlier worker may still be using.
void ScanController::beginRun(const RecoveryOptions& options) {
  // The options go into the application state first, because the path, the log folder and the mode
  // are read back from there.
  applyRecoveryOptions(options);
  currentPath_ = appState().databaseFilePath;
  objectTree_.clear();
  frame_.setProgressText({});
  frame_.setCaptionText(currentPath_);
  frame_.showProgressBar(true);
  // The log opens before the first report line, so the selected-file line lands in the new log.
  // logFilePath records the path even when no file could be made.
  log_.open(appState().logFolder);
  appState().logFilePath = log_.path();
  reportLine(currentPath_ + kFileSelectedSuffix);
  appState().snapshotMode = false;
  resetForScan();
}

// Load snapshot writes no line of its own: the scan's lines follow the run log's
// separator directly.
void ScanController::beginSnapshotRun(const SnapshotScan& snapshot) {
  ApplicationState& state = appState();
  objectTree_.clear();
  frame_.setProgressText({});
  frame_.showProgressBar(true);
  state.logFolder = withTrailingSeparator(snapshot.logFolder);
  log_.open(state.logFolder);
  state.logFilePath = log_.path();
  state.snapshotMode = true;
  state.snapshotPath = snapshot.snapshotPath;
  state.snapshotDatabasePath = snapshot.header.databasePath;
  applySnapshotOptions(snapshot.header);
  currentPath_ = snapshot.header.databasePath;
  resetForScan();
}

ScanOutcome ScanController::scan(uint64_t job) {
  // Every scan starts with isSql2000 false, whatever the options stored.
  appState().isSql2000 = false;
  // A boot page without a version or a known collation must not leave the previous
  // database's texts in place.
  appState().databaseVersionText.clear();
  appState().collationName.clear();
  // resetForScan runs again here, dropping any tree and database left from an earlier run.
  resetForScan();
  // A snapshot run opens the database path that the snapshot recorded.
  std::string path = appState().snapshotMode ? appState().snapshotDatabasePath : currentPath_;
  if (!path.empty()) reportLine(kBrowsePathPrefix + path);
  reportMode();
  reportLine(kScanStarts);
  if (!openAndLoad(collapseDoubledBackslashes(path), advancedMode_)) return abortScan(job);
  // A scan error during loading unloads the database and leaves catalog_ null, so that case ends
  // here as an empty catalog.
  if (!catalog_ || catalog_->objects.empty()) return rejectEmptyCatalog(job);
  reportVersionAndCollation();

  // A prepareSchema hook replaces the catalog's own preparation. The default preparer refers to
  // scanModuleValues_, which is refilled only after the tree is built.
  SchemaPreparer prepare = hooks_.prepareSchema ? hooks_.prepareSchema
                                                : catalogSchemaPreparer(scanModuleValues_);
  if (!objectTree_.build(database_->databaseName, *catalog_, frame_, prepare))
    return rejectTree(job);
  return completeScan(job);
}

void ScanController::reportMode() {
  // advancedMode_ is set here and then passed to openAndLoad.
  advancedMode_ = appState().recoveryMode == RecoveryMode::Advanced;
  reportLine(advancedMode_ ? kAdvancedModeLine : kStandardModeLine);
}

void ScanController::reportVersionAndCollation() {
  ApplicationState& state = appState();
  // An empty version gets its own unknown line. An empty collation only gets the unknown name in
  // the usual line.
  if (state.databaseVersionText.empty()) {
    state.databaseVersionText = kUnknownVersion;
    reportLine(kUnknownVersion);
  } else {
    reportLine(kVersionPrefix + state.databaseVersionText);
  }
  if (state.collationName.empty()) state.collationName = kUnknownCollation;
  reportLine(kCollationPrefix + state.collationName);
}

// Clears the tree and hides the bar before the line and the message box, and ends busy for this
// job only.
ScanOutcome ScanController::abortScan(uint64_t job) {
  objectTree_.clear();
  frame_.showProgressBar(false);
  endBusy(job);
  reportLine(kScanAborted);
  showInformation(frame_, kScanAborted);
  return ScanOutcome::FileNotOpened;
}

// Unlike the other two rejections, this one shows no message box.
ScanOutcome ScanController::rejectEmptyCatalog(uint64_t job) {
  reportLine(kNoCatalogObjects);
  objectTree_.clear();
  frame_.showProgressBar(false);
  endBusy(job);
  return ScanOutcome::NoCatalogObjects;
}

ScanOutcome ScanController::rejectTree(uint64_t job) {
  objectTree_.clear();
  frame_.showProgressBar(false);
  endBusy(job);
  reportLine(kTreeNotBuilt);
  showInformation(frame_, kTreeNotBuilt);
  return ScanOutcome::TreeNotBuilt;
}

namespace {

// What a tree item's tooltip says of an object's failing pages: how many, and the first
// few of them with their faults.
std::string damageNote(const std::vector<const FailingPage*>& pages, bool fromBackup) {
  // Names at most five pages: a note on seven failing pages names five and ends in "; ...".
  constexpr size_t kPagesNamed = 5;
  std::string note = std::to_string(pages.size()) + " of its pages failed their checks: ";
  for (size_t k = 0; k < pages.size() && k < kPagesNamed; ++k)
    note += (k ? "; " : "") + pages[k]->page.text() + " " + pageProblemText(pages[k]->faults, fromBackup);
  if (pages.size() > kPagesNamed) note += "; ...";
  return note;
}

}  // namespace

// The pages the mapping pass found failing, among those the database uses: one line
// for them all, one per object they belong to, and a warning mark on each such object.
void ScanController::reportFailingPages() {
  // Nothing is reported when the mapping pass left no verified verdicts.
  if (!database_->mappingVerdicts.verified()) return;
  AllocationState state(*database_);
  std::vector<FailingPage> failing = failingPagesInUse(database_->mappingVerdicts, state, *database_);
  if (failing.empty()) return;
  // A page source means the database was read from a backup, which changes the wording for zeroed
  // pages.
  bool fromBackup = database_->pageSource() != nullptr;
  reportLine(failingPagesLine(failing, fromBackup));
  PageOwners owners(*catalog_);
  // byObject orders objects by id. Its pointers stay valid because failing lives until the end of
  // this method.
  std::map<int32_t, std::vector<const FailingPage*>> byObject;
  for (const FailingPage& page : failing)
    if (auto object = page.owner ? owners.objectOf(*page.owner) : std::nullopt) byObject[*object].push_back(&page);
  for (const auto& [objectId, pages] : byObject) {
    std::string note = damageNote(pages, fromBackup);
    reportLine(owners.objectName(objectId) + ": " + note);
    objectTree_.markDamaged(objectId, note);
  }
}

ScanOutcome ScanController::completeScan(uint64_t job) {
  // Sorting undoes the reverse order of first-child insertion, but only for the user tables
  // folder.
  objectTree_.tree().sortChildren(objectTree_.folders().userTables);
  reportFailingPages();
  // Module values are cleared and read only after the tree is built and the failing pages are
  // reported.
  scanModuleValues_.clear();
  readModuleValues(*database_, *catalog_, frame_, scanModuleValues_);
  frame_.showProgressBar(false);
  endBusy(job);
  frame_.setCaptionText(kScanCompletedCaption);
  frame_.reportLine(kScanCompletedLine);
  showInformation(frame_, kScanCompletedBox);
  return ScanOutcome::Completed;
}

void ScanController::endBusy(uint64_t job) {
  // When a newer job has started, it owns busy, so an older job leaves the flag set.
  if (currentJob_ == job) appState().busy = 0;
}

bool ScanController::openAndLoad(const std::string& path, bool advanced) {
  // Cleared first, so only a scan error raised by this opening counts.
  scanErrorReported_ = false;
  OpenedDatabaseFile opened = openDatabaseFile(path, advanced, frame_);
  // Backup notes are reported even when the file could not be opened.
  for (const std::string& note : opened.notes) frame_.reportLine(note);
  if (!opened.file) return false;
  database_ = std::move(opened.file);
  // The catalog is built on the database pointer, so the database must outlive it.
  catalog_ = std::make_unique<Catalog>(database_.get());
  if (hooks_.loadCatalog) {
    hooks_.loadCatalog(*database_, *catalog_, path);
  } else {
    loadCatalog(*database_, *catalog_, path);
  }
  // The frame drops a database whose loading reported a scan error.
  if (scanErrorReported_) unloadDatabase();
  // Returns true even after unloading, so the caller's empty-catalog check handles that case.
  return true;
}

void ScanController::resetForScan() {
  // The records list joins this reset once the records view has its port.
  frame_.setProgressText({});
  objectTree_.clear();
  unloadDatabase();
}

void ScanController::unloadDatabase() {
  // catalog_ is cleared and freed before database_, which it points into.
  if (catalog_) catalog_->clear();
  catalog_.reset();
  database_.reset();
}

void ScanController::reportLine(const std::string& text) { frame_.reportLine(text); }

}  // namespace orodorev
