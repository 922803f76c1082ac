#include "ui/FileDialogs.h"

#include <QFileDialog>

namespace orodorev::ui {

QString chooseWithDialog(QWidget* parent, const FileRequest& request) {
  QFileDialog dialog(parent, request.caption, QString(), request.filter);
  switch (request.kind) {
    case FileRequest::Kind::OpenFile: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case FileRequest::Kind::SaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setDefaultSuffix(request.defaultSuffix);
      dialog.selectFile(request.suggestedName);
      break;
    case FileRequest::Kind::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace orodorev::ui
