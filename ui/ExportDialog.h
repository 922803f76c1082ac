#pragma once
// The dialog of "Save SQL Data": where to write (a file, or a folder for CSV), in
// which form (T-SQL script, SQLite database, CSV files) and which user tables (all,
// or the ones ticked in the list).

#include <QDialog>
#include <QStringList>
#include <optional>

#include "export/SaveCommands.h"
#include "ui/FileDialogs.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace orodorev::ui {

struct ExportChoice {
  ExportFormat format = ExportFormat::Sql;
  QString target;
  QStringList tables;
};

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  ExportDialog(QWidget* parent, const QStringList& tables, FileChooser chooser);

  // What OK accepted (meaningful after accept()).
  const ExportChoice& choice() const { return choice_; }
  ExportFormat format() const;

  QLineEdit* targetEdit() const { return target_; }
  QPushButton* browseButton() const { return browse_; }
  QRadioButton* formatButton(ExportFormat format) const;
  QRadioButton* allTablesButton() const { return allTables_; }
  QRadioButton* chosenTablesButton() const { return chosenTables_; }
  QListWidget* tableList() const { return tables_; }
  QPushButton* okButton() const { return ok_; }

  void accept() override;

 private:
  void browse();
  QStringList tickedTables() const;

  QLineEdit* target_;
  QPushButton* browse_;
  QRadioButton* sql_;
  QRadioButton* sqlite_;
  QRadioButton* csv_;
  QRadioButton* allTables_;
  QRadioButton* chosenTables_;
  QListWidget* tables_;
  QPushButton* ok_;
  FileChooser chooser_;
  ExportChoice choice_;
};

}  // namespace orodorev::ui
