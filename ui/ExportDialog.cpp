#include "ui/ExportDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/MessageBoxes.h"
#include "ui/Texts.h"

namespace orodorev::ui {
namespace {

constexpr const char* kChooseTarget = "Please choose where to save the data.";
constexpr const char* kChooseTables = "Please tick at least one table to save.";

QRadioButton* radio(QWidget* parent, const char* text, const char* name) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

ExportDialog::ExportDialog(QWidget* parent, const QStringList& tables, FileChooser chooser)
    : QDialog(parent), chooser_(std::move(chooser)) {
  setObjectName("exportDialog");
  setWindowTitle(kApplicationTitle);
  auto* layout = new QVBoxLayout(this);

  auto* formats = new QGroupBox("Save as", this);
  auto* formatLayout = new QVBoxLayout(formats);
  sql_ = radio(formats, "T-SQL script that rebuilds the tables (.sql)", "formatSql");
  sqlite_ = radio(formats, "SQLite database file (.db)", "formatSqlite");
  csv_ = radio(formats, "CSV files, one per table, in a folder", "formatCsv");
  sql_->setChecked(true);
  for (QRadioButton* button : {sql_, sqlite_, csv_}) formatLayout->addWidget(button);
  layout->addWidget(formats);

  auto* targetRow = new QHBoxLayout;
  targetRow->addWidget(new QLabel("Save to:", this));
  target_ = new QLineEdit(this);
  target_->setObjectName("exportTarget");
  targetRow->addWidget(target_, 1);
  browse_ = new QPushButton("...", this);
  browse_->setObjectName("exportBrowse");
  browse_->setAutoDefault(false);
  browse_->setFixedWidth(32);
  targetRow->addWidget(browse_);
  layout->addLayout(targetRow);

  auto* choice = new QGroupBox("Tables", this);
  auto* choiceLayout = new QVBoxLayout(choice);
  allTables_ = radio(choice, "All user tables", "allTables");
  chosenTables_ = radio(choice, "The tables ticked below", "chosenTables");
  allTables_->setChecked(true);
  tables_ = new QListWidget(choice);
  tables_->setObjectName("exportTables");
  for (const QString& name : tables) {
    auto* item = new QListWidgetItem(name, tables_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  tables_->setEnabled(false);
  choiceLayout->addWidget(allTables_);
  choiceLayout->addWidget(chosenTables_);
  choiceLayout->addWidget(tables_);
  layout->addWidget(choice, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName("exportOk");
  layout->addWidget(buttons);

  connect(browse_, &QPushButton::clicked, this, &ExportDialog::browse);
  connect(chosenTables_, &QRadioButton::toggled, tables_, &QWidget::setEnabled);
  connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
  resize(520, 460);
}

ExportFormat ExportDialog::format() const {
  if (sqlite_->isChecked()) return ExportFormat::Sqlite;
  if (csv_->isChecked()) return ExportFormat::Csv;
  return ExportFormat::Sql;
}

QRadioButton* ExportDialog::formatButton(ExportFormat format) const {
  switch (format) {
    case ExportFormat::Sqlite: return sqlite_;
    case ExportFormat::Csv: return csv_;
    case ExportFormat::Sql: break;
  }
  return sql_;
}

void ExportDialog::browse() {
  FileRequest request;
  switch (format()) {
    case ExportFormat::Sql:
      request = {FileRequest::Kind::SaveFile, "Save the T-SQL script", "SQL Files (*.sql)", "sql", "recovered.sql"};
      break;
    case ExportFormat::Sqlite:
      request = {FileRequest::Kind::SaveFile, "Save the SQLite database", "SQLite Files (*.db)", "db", "recovered.db"};
      break;
    case ExportFormat::Csv:
      request = {FileRequest::Kind::Folder, "Choose the folder for the CSV files", {}, {}, {}};
      break;
  }
  QString chosen = chooser_ ? chooser_(request) : QString();
  if (!chosen.isEmpty()) target_->setText(chosen);
}

QStringList ExportDialog::tickedTables() const {
  QStringList ticked;
  for (int k = 0; k < tables_->count(); ++k)
    if (tables_->item(k)->checkState() == Qt::Checked) ticked << tables_->item(k)->text();
  return ticked;
}

void ExportDialog::accept() {
  QString target = target_->text().trimmed();
  if (target.isEmpty()) {
    showMessageBox(this, kChooseTarget);
    return;
  }
  QStringList tables;
  if (chosenTables_->isChecked()) {
    tables = tickedTables();
    if (tables.isEmpty()) {
      showMessageBox(this, kChooseTables);
      return;
    }
  } else {
    for (int k = 0; k < tables_->count(); ++k) tables << tables_->item(k)->text();
  }
  choice_ = {format(), target, tables};
  QDialog::accept();
}

}  // namespace orodorev::ui
