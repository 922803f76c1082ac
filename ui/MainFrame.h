#pragma once
// The main window: ribbon, caption bar, the object tree and output panes, the records
// view and the status bar with its progress bar. It routes the commands, refuses
// them with the busy flag's texts while a worker runs, carries the workers' messages
// out, and ends the process when the user closes it.
//
// Threads: the scan, listing, paging and export workers reach the window through its
// ports (FrameBridge, ObjectTreeWidget, RecordsView), which run each call on this
// thread. Anything that may wait for a worker (a new listing after a scan, Open after
// a stopped job) or reads the disk (snapshots) runs on a command thread, never here,
// so this thread never waits on disk or on a worker that waits on it.

#include <QMainWindow>
#include <QUrl>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "browser/Listing.h"
#include "export/SaveCommands.h"
#include "run/RunLog.h"
#include "run/ScanWorker.h"
#include "run/SerialWorker.h"
#include "ui/ExportDialog.h"
#include "ui/FileDialogs.h"
#include "ui/FrameBridge.h"

class QDockWidget;
class QLabel;
class QProgressBar;
class QToolBar;

namespace orodorev::ui {

class ObjectTreeWidget;
class OutputPane;
class RecordsView;
class RibbonBar;
class FrameStatusBar;

// Command ids of the ribbon and the frame.
enum Command : int {
  kOpenCommand = 313,
  kStopCommand = 314,
  kSaveSqlDataCommand = 315,
  kHelpCommand = 319,
  kSaveRecordsCommand = 340,
  kLoadSnapshotCommand = 341,
  kSaveSnapshotCommand = 342,
  kAboutCommand = 343,
  kSaveTableCommand = 344,
  kRestoreBackupCommand = 345,
  kCaptionBarCommand = 221,
};

struct FrameHooks {
  // Ends the process; by default at once, with nothing shut down.
  std::function<void(int exitCode)> exitProcess;
  // Opens the help page; by default with the desktop's handler.
  std::function<bool(const QUrl&)> openUrl;
  // File and folder dialogs of the save and snapshot commands; by default real ones.
  FileChooser chooseFile;
  // The dialog of Save SQL Data, offered the user tables; nothing when cancelled.
  std::function<std::optional<ExportChoice>(const QStringList& tables)> chooseExport;
};

class MainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // databasePath prefills the recovery options dialog.
  explicit MainFrame(const QString& databasePath = {}, FrameHooks hooks = {});
  ~MainFrame() override;

  // Commands.
  void onOpen();
  void onStop();
  void onSaveSqlData();
  void onSaveRecords();
  void onSaveTable();
  void onRestoreBackup();
  void onLoadSnapshot();
  void onSaveSnapshot();
  void onHelp();
  void onAbout();
  void applyLook(int look);
  void onCaptionBar();
  // Worker messages: a table label clicked in the tree, the two paging buttons.
  void onTreeLabelClicked(TreeItem item);
  void onPreviousRecords();
  void onNextRecords();
  // Enables Stop exactly while a worker runs, and Restore Backup Files while the
  // database of a completed scan was read from a backup; also done several times a second.
  void updateCommandStates();

  // What the ports carry out (user-interface thread).
  void setProgressRange(int64_t low, int64_t high);
  void setProgressPosition(int64_t position);
  void showProgressBar(bool visible);
  void setCaptionText(const QString& text);
  void appendOutputLine(const QString& text);

  QAction* action(int command) const;
  RibbonBar* ribbon() const { return ribbon_; }
  ObjectTreeWidget* tree() const { return tree_; }
  RecordsView* recordsView() const { return view_; }
  OutputPane* outputPane() const { return output_; }
  QProgressBar* progressBar() const;
  QLabel* captionLabel() const { return captionText_; }
  QToolBar* captionBar() const { return captionBar_; }
  QDockWidget* treePane() const { return treePane_; }
  QDockWidget* outputDock() const { return outputDock_; }
  FrameStatusBar* frameStatusBar() const { return status_; }
  const QString& databasePath() const { return databasePath_; }

  // Waits, handling this thread's events meanwhile, until the command thread and every
  // worker have ended.
  void waitForWorkers();

 Q_SIGNALS:
  void captionChanged(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildRibbon();
  void buildCaptionBar();
  void buildPanes();
  void buildStatusBar();
  QAction* addCommand(int id, const char* text, const char* icon, const char* tooltip, void (MainFrame::*handler)());
  // Whether the database of the last scan, completed and no longer being read by its
  // worker, was read from a backup.
  bool backupLoaded() const;
  // The refusal of a command while a worker runs; true when it was refused.
  bool refusedWhileBusy(const char* text);
  // Command thread: makes the listing work on the database of the last completed scan.
  bool ensureListing();
  void startScan(const RecoveryOptions& options);
  // Command thread: resets the views and starts a scan of databasePath with open, once
  // nothing runs.
  void resetAndScan(const std::string& databasePath, const std::function<bool()>& open);
  // Command thread: whether a save may start (nothing runs, a scan completed); waits
  // for the listing and for an export that Stop left winding down.
  bool readyToSave();
  // Command thread: takes the busy flag and runs save on the export thread.
  void startSave(std::function<void(SaveCommands&)> save);
  ExportOptions exportOptions() const;
  // Command thread: after the user's folder and answers, the restore on the export thread.
  void restoreInto(const QString& folder);
  // Command thread: a dialog of the user-interface thread, waited for.
  QString chooseFile(const FileRequest& request);
  void showBox(const std::string& text);

  QString databasePath_;
  FrameHooks hooks_;
  RibbonBar* ribbon_ = nullptr;
  QToolBar* captionBar_ = nullptr;
  QLabel* captionText_ = nullptr;
  ObjectTreeWidget* tree_ = nullptr;
  RecordsView* view_ = nullptr;
  OutputPane* output_ = nullptr;
  QDockWidget* treePane_ = nullptr;
  QDockWidget* outputDock_ = nullptr;
  FrameStatusBar* status_ = nullptr;
  std::map<int, QAction*> actions_;

  FrameBridge bridge_{*this};
  RunLog runLog_;
  std::unique_ptr<ScanController> scan_;
  // Used on the command thread only.
  std::unique_ptr<ListingController> listing_;
  uint64_t scanRuns_ = 0;
  uint64_t listingRun_ = 0;
  // Whether the file of the last scan started is a backup; set on the command thread.
  std::atomic<bool> scannedBackup_{false};
  SerialWorker commands_;
  // Runs the saves, so that the command thread stays free to refuse other commands
  // while one runs.
  SerialWorker exports_;
};

}  // namespace orodorev::ui
