#pragma once
// The file and folder dialogs of the save and snapshot commands. The window asks
// through a chooser it is given, so tests answer in place of a person.

#include <QString>
#include <functional>

class QWidget;

namespace orodorev::ui {

struct FileRequest {
  enum class Kind { OpenFile, SaveFile, Folder };
  Kind kind = Kind::SaveFile;
  QString caption;
  QString filter;         // "Label (*.ext)"; none for a folder
  QString defaultSuffix;  // added to a saved name that has none
  QString suggestedName;  // the name a save dialog starts with
};

// The chosen path, or an empty text when the user cancels.
using FileChooser = std::function<QString(const FileRequest&)>;

// Shows the dialog; a save dialog asks before it overwrites a file.
QString chooseWithDialog(QWidget* parent, const FileRequest& request);

}  // namespace orodorev::ui
