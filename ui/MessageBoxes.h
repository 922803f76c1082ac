#pragma once
// Every message box of the window goes through here: a modal box with the
// application title as its caption, or, when a hook is set (tests), the hook.

#include <functional>
#include <string>

#include "app/FramePort.h"

class QWidget;

namespace orodorev::ui {

using MessageBoxHook = std::function<MessageAnswer(const std::string& text, MessageIcon, MessageButtons)>;

// Replaces the boxes; an empty hook brings them back.
void setMessageBoxHook(MessageBoxHook hook);

// Call on the user-interface thread.
MessageAnswer showMessageBox(QWidget* parent, const std::string& text, MessageIcon icon = MessageIcon::Information,
                             MessageButtons buttons = MessageButtons::Ok);

}  // namespace orodorev::ui
