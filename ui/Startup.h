#pragma once
// From process start to the main window on screen: settings key, the check for a
// running copy, the collation table, then the frame, maximized.

#include <QString>
#include <memory>
#include <string>

#include "app/InstanceGuard.h"
#include "ui/MainFrame.h"

namespace orodorev::ui {

struct StartupOptions {
  // Folder holding collation.txt; the executable's folder by default.
  std::string collationFolder;
  // Prefills the recovery options dialog.
  QString databasePath;
  FrameHooks hooks;
};

// The window's pictures and help texts; once per process, before any window.
void initResources();

// Needs the QApplication. Returns the shown frame, or nothing when another copy of the
// program runs (after saying so).
std::unique_ptr<MainFrame> startUp(const InstanceGuard& guard, const StartupOptions& options);

}  // namespace orodorev::ui
