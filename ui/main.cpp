// orodorev: the desktop window. An optional argument names a data file that the
// recovery options dialog starts with.

#include <QApplication>

#include "app/InstanceGuard.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
  // Taken before anything else and held until the process ends.
  orodorev::InstanceGuard guard;
  QApplication application(argc, argv);
  orodorev::ui::StartupOptions options;
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) options.databasePath = arguments.at(1);
  auto frame = orodorev::ui::startUp(guard, options);
  if (!frame) return 1;
  return application.exec();
}
