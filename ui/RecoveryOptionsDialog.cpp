#include "ui/RecoveryOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

#include "app/ApplicationState.h"
#include "run/DatabaseOpening.h"
#include "ui/MessageBoxes.h"

namespace orodorev::ui {
namespace {

constexpr const char* kInvalidFile = "Please select valid mdf file.";
constexpr const char* kInvalidDatabasePath = "Please select valid SQL file path to continue the recovery process.";
constexpr const char* kInvalidLogFolder = "Please select valid Log file path to continue the recovery process.";

constexpr const char* kDatabaseFileFilters =
    "Data files and backups (*.mdf *.ndf *.bak);;Backups (*.bak);;.mdf Files (*.mdf);;All files (*)";

QString chooseDatabaseFile(QWidget* parent) {
  QFileDialog dialog(parent, QString(), QString(), kDatabaseFileFilters);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                   : QString();
}

QString chooseLogFolder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, "Select location to save Log file(s).", QString(),
                                           QFileDialog::ShowDirsOnly);
}

// A backup is known by its first bytes, whatever its name, as the scan knows it.
bool namesDataFileOrBackup(const QString& path) {
  QString upper = path.toUpper();
  for (const char* extension : {".MDF", ".NDF", ".BAK"})
    if (upper.contains(extension)) return true;
  return isBackupFile(path.toStdString());
}

QPushButton* browseButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton("...", parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setFixedWidth(32);
  return button;
}

}  // namespace

QString desktopFolder() {
  QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QDir().mkpath(desktop)) return desktop;
  return QDir::homePath();
}

RecoveryOptionsDialog::RecoveryOptionsDialog(QWidget* parent, const QString& databasePath)
    : QDialog(parent), chooseFile_(chooseDatabaseFile), chooseFolder_(chooseLogFolder) {
  setObjectName("recoveryOptions");
  setWindowTitle("Select Corrupted MDF file");
  buildControls();
  mode_->addItems({"Standard Mode", "Advanced Mode"});
  mode_->setCurrentIndex(0);
  chooseAutoDetect();  // takes effect at once, even when the dialog is cancelled
  fillCollations();
  logFolder_->setText(desktopFolder());
  databasePath_->setText(databasePath);
}

void RecoveryOptionsDialog::buildControls() {
  databasePath_ = new QLineEdit(this);
  databasePath_->setObjectName("databasePath");
  databasePath_->setMinimumWidth(320);
  browseFile_ = browseButton(this, "browseDatabaseFile");
  mode_ = new QComboBox(this);
  mode_->setObjectName("recoveryMode");
  sql2000_ = new QCheckBox("Is SQL 2000", this);
  sql2000_->setObjectName("isSql2000");
  showDeleted_ = new QCheckBox("Show deleted records", this);
  showDeleted_->setObjectName("showDeleted");
  showAdvancedDeleted_ = new QCheckBox("Show Advanced Deleted records", this);
  showAdvancedDeleted_->setObjectName("showAdvancedDeleted");
  hidden_ = new QPushButton(this);
  hidden_->setObjectName("unusedButton");
  hidden_->setAutoDefault(false);
  hidden_->hide();
  autoDetect_ = new QRadioButton("Auto detect", this);
  autoDetect_->setObjectName("autoDetect");
  manual_ = new QRadioButton("Manual", this);
  manual_->setObjectName("manual");
  collations_ = new QComboBox(this);
  collations_->setObjectName("collations");
  logFolder_ = new QLineEdit(this);
  logFolder_->setObjectName("logFolder");
  browseFolder_ = browseButton(this, "browseLogFolder");
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cancel");
  cancel_->setAutoDefault(false);

  auto* collationBox = new QGroupBox("Collation Option:", this);
  auto* collationLayout = new QGridLayout(collationBox);
  collationLayout->addWidget(autoDetect_, 0, 0);
  collationLayout->addWidget(manual_, 0, 1);
  collationLayout->addWidget(collations_, 1, 0, 1, 2);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Select MDF File Path:", this), 0, 0);
  grid->addWidget(databasePath_, 0, 1);
  grid->addWidget(browseFile_, 0, 2);
  grid->addWidget(new QLabel("Select Recovery Mode:", this), 1, 0);
  grid->addWidget(mode_, 1, 1);
  grid->addWidget(sql2000_, 2, 1);
  grid->addWidget(showDeleted_, 3, 1);
  grid->addWidget(showAdvancedDeleted_, 4, 1);
  grid->addWidget(collationBox, 5, 0, 1, 3);
  grid->addWidget(new QLabel("Select Log file path:", this), 6, 0);
  grid->addWidget(logFolder_, 6, 1);
  grid->addWidget(browseFolder_, 6, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(hidden_);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(browseFile_, &QPushButton::clicked, this, &RecoveryOptionsDialog::browseForFile);
  connect(browseFolder_, &QPushButton::clicked, this, &RecoveryOptionsDialog::browseForFolder);
  connect(autoDetect_, &QRadioButton::clicked, this, &RecoveryOptionsDialog::chooseAutoDetect);
  connect(manual_, &QRadioButton::clicked, this, &RecoveryOptionsDialog::chooseManual);
  connect(collations_, &QComboBox::activated, this, &RecoveryOptionsDialog::collationChosen);
  connect(ok_, &QPushButton::clicked, this, &RecoveryOptionsDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Sorted by name, each with its collation id; the first one is preselected without
// counting as a choice.
void RecoveryOptionsDialog::fillCollations() {
  std::vector<std::pair<QString, qlonglong>> entries;
  for (const auto& [id, entry] : appState().collations)
    entries.emplace_back(QString::fromStdString(entry.name), static_cast<qlonglong>(id));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
  for (const auto& [name, id] : entries) collations_->addItem(name, id);
  if (collations_->count() > 0) collations_->setCurrentIndex(0);
}

void RecoveryOptionsDialog::browseForFile() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString chosen = chooseFile_(this);
  if (!chosen.isEmpty()) {
    if (!QFileInfo(chosen).isFile()) {
      showMessageBox(this, kInvalidFile);
    } else {
      databasePath_->setText(chosen);
    }
  }
  QApplication::restoreOverrideCursor();
}

void RecoveryOptionsDialog::browseForFolder() {
  QString chosen = chooseFolder_(this).trimmed();
  if (!chosen.isEmpty() && QFileInfo(chosen).isDir()) logFolder_->setText(chosen);
}

void RecoveryOptionsDialog::chooseAutoDetect() {
  autoDetect_->setChecked(true);
  manual_->setChecked(false);
  collations_->setEnabled(false);
  appState().autoCollation = true;
}

void RecoveryOptionsDialog::chooseManual() {
  autoDetect_->setChecked(false);
  manual_->setChecked(true);
  collations_->setEnabled(true);
  appState().autoCollation = false;
}

void RecoveryOptionsDialog::collationChosen(int index) {
  if (index >= 0) appState().manualCollationId = collations_->itemData(index).toLongLong();
}

void RecoveryOptionsDialog::accept() {
  QString path = databasePath_->text();
  if (!QFileInfo(path).isFile() || !namesDataFileOrBackup(path)) {
    showMessageBox(this, kInvalidDatabasePath);
    return;
  }
  QString folder = logFolder_->text();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    showMessageBox(this, kInvalidLogFolder);
    return;
  }
  if (!folder.endsWith('/')) folder += '/';
  options_ = {};
  options_.databasePath = path.toStdString();
  options_.logFolder = folder.toStdString();
  options_.recoveryMode = mode_->currentIndex() == 1 ? RecoveryMode::Advanced : RecoveryMode::Standard;
  options_.isSql2000 = sql2000_->isChecked();
  options_.showDeleted = showDeleted_->isChecked();
  options_.showAdvancedDeleted = showAdvancedDeleted_->isChecked();
  if (!appState().autoCollation) options_.manualCollationId = appState().manualCollationId;
  applyRecoveryOptions(options_);
  QDialog::accept();
}

}  // namespace orodorev::ui
