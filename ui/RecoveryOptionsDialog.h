#pragma once
// The recovery options dialog shown before every scan: the database file, the log
// folder, the recovery mode, the collation handling and the switches for SQL 2000
// catalogs and deleted records. Its choices go to the application state.

#include <QDialog>
#include <functional>

#include "run/RecoveryOptions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orodorev::ui {

// The user's Desktop folder, created when missing; the home folder where there is
// none or it cannot be made.
QString desktopFolder();

class RecoveryOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Choosers for the two browse buttons; the defaults show file dialogs. Each returns
  // the chosen path, or an empty text when the user cancelled.
  using Chooser = std::function<QString(QWidget* parent)>;

  explicit RecoveryOptionsDialog(QWidget* parent = nullptr, const QString& databasePath = {});

  void setFileChooser(Chooser chooser) { chooseFile_ = std::move(chooser); }
  void setFolderChooser(Chooser chooser) { chooseFolder_ = std::move(chooser); }

  // What OK accepted (meaningful after accept()).
  const RecoveryOptions& options() const { return options_; }

  QLineEdit* databasePathEdit() const { return databasePath_; }
  QLineEdit* logFolderEdit() const { return logFolder_; }
  QComboBox* modeList() const { return mode_; }
  QComboBox* collationList() const { return collations_; }
  QRadioButton* autoDetect() const { return autoDetect_; }
  QRadioButton* manual() const { return manual_; }
  QCheckBox* sql2000() const { return sql2000_; }
  QCheckBox* showDeleted() const { return showDeleted_; }
  QCheckBox* showAdvancedDeleted() const { return showAdvancedDeleted_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* browseFileButton() const { return browseFile_; }
  QPushButton* browseFolderButton() const { return browseFolder_; }

  void accept() override;

 private:
  void buildControls();
  void fillCollations();
  void browseForFile();
  void browseForFolder();
  void chooseAutoDetect();
  void chooseManual();
  void collationChosen(int index);

  QLineEdit* databasePath_;
  QPushButton* browseFile_;
  QComboBox* mode_;
  QCheckBox* sql2000_;
  QCheckBox* showDeleted_;
  QCheckBox* showAdvancedDeleted_;
  QPushButton* hidden_;
  QRadioButton* autoDetect_;
  QRadioButton* manual_;
  QComboBox* collations_;
  QLineEdit* logFolder_;
  QPushButton* browseFolder_;
  QPushButton* ok_;
  QPushButton* cancel_;
  Chooser chooseFile_;
  Chooser chooseFolder_;
  RecoveryOptions options_;
};

}  // namespace orodorev::ui
