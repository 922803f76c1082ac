#include "ui/MessageBoxes.h"

#include <QMessageBox>

#include "ui/Texts.h"
#include "ui/UiThread.h"

namespace orodorev::ui {
namespace {

MessageBoxHook& hook() {
  static MessageBoxHook installed;
  return installed;
}

QMessageBox::Icon iconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: break;
  }
  return QMessageBox::Information;
}

QMessageBox::StandardButtons buttonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::Ok: break;
  }
  return QMessageBox::Ok;
}

MessageAnswer answerOf(int button) {
  switch (button) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: return MessageAnswer::Ok;
  }
}

}  // namespace

void setMessageBoxHook(MessageBoxHook installed) { hook() = std::move(installed); }

MessageAnswer showMessageBox(QWidget* parent, const std::string& text, MessageIcon icon, MessageButtons buttons) {
  if (hook()) return hook()(text, icon, buttons);
  QMessageBox box(iconOf(icon), kApplicationTitle, toQString(text), buttonsOf(buttons), parent);
  return answerOf(box.exec());
}

}  // namespace orodorev::ui
