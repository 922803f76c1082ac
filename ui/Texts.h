#pragma once
// The window's fixed texts and addresses.

namespace orodorev::ui {

constexpr const char* kApplicationTitle = "Dodada RUD Orodorev v22.0";
constexpr const char* kProductName = "Dodada RUD Orodorev";
constexpr const char* kSettingsKey = "TarvelSQLRepFullv22.0";
constexpr const char* kLookValueName = "ApplicationLook";

constexpr const char* kWebSite = "https://orodorev.dodada.example/";
constexpr const char* kSupportEmail = "support@dodada.example";
constexpr const char* kSalesEmail = "sales@dodada.example";
constexpr const char* kOwnershipNotice = "Copyright \u00a9 Dodada. All rights reserved.";
constexpr const char* kHelpPageName = "help/index.html";

constexpr const char* kAnotherInstance = "Another instance of application is already running";
constexpr const char* kWaitForRunningProcess = "Please wait for the running process.";
constexpr const char* kStopToContinue = "Please stop the running process to continue the process.";
constexpr const char* kStopToClose = "Please stop the running process to close the application.";
constexpr const char* kCloseQuestion = "Do you want to close the application?";
constexpr const char* kLogFilePathPrefix = "Log file path : ";
constexpr const char* kFirstCaption = "Select MDF database file to continue the recovery process.";
constexpr const char* kTreePaneTitle = "MS SQL Database Objects";
constexpr const char* kOutputPaneTitle = "Output";
constexpr const char* kCategoryName = "MS SQL Database Recovery";

}  // namespace orodorev::ui
