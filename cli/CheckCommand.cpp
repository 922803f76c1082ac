#include "cli/CheckCommand.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CliFrame.h"
#include "cli/JsonLine.h"
#include "cli/OpenDatabase.h"
#include "run/DatabaseCheck.h"

namespace orodorev::cli {
namespace {

struct CheckOptions {
  std::string path;
  bool json = false;
};

void printFault(const CheckFault& fault, bool json) {
  if (json) {
    std::cout << jsonText({{"page", fault.page.text()}, {"owner", fault.owner}, {"problem", fault.problem}}) << '\n';
  } else {
    std::cout << fault.page.text() << '\t' << (fault.owner.empty() ? "-" : fault.owner) << '\t' << fault.problem << '\n';
  }
}

void printSummary(const ObjectCheck& object, bool json) {
  if (json) {
    std::cout << jsonText({{"owner", object.owner},
                           {"pages", object.pages},
                           {"pages_failing", object.failingPages},
                           {"rows_at_risk", object.rowsAtRisk}})
              << '\n';
  } else {
    std::cout << (object.owner.empty() ? "-" : object.owner) << ": " << object.pages << " pages, "
              << object.failingPages << " failing, " << object.rowsAtRisk << " rows at risk\n";
  }
}

int runCheck(const CheckOptions& options) {
  auto loaded = openCatalog(options.path);
  if (!loaded) return kExitInputUnreadable;
  DatabaseCheckReport report = checkDatabase(*loaded->file, *loaded->catalog, *loaded->frame);
  for (const CheckFault& fault : report.faults) printFault(fault, options.json);
  for (const ObjectCheck& object : report.objects) printSummary(object, options.json);
  std::cout.flush();
  if (report.stopped) std::cerr << "The check was stopped before its end.\n";
  std::cerr << (report.faults.empty() ? std::string("No page failed its checks.")
                                      : std::to_string(report.faults.size()) + " faults found.")
            << '\n';
  return report.faults.empty() && !report.stopped ? kExitOk : kExitChecksFailed;
}

}  // namespace

void addCheckCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check", "every page verified (checksum, torn bits, header, slots, records) and the allocation pages and page "
               "chains held against each other; one line per fault, then a summary per object; exit 3 on a fault");
  command->add_option("FILE", options->path, "primary data file (.mdf)")->required();
  command->add_flag("--json", options->json, "one JSON object per line: page, owner, problem; then per object");
  command->callback([options, &exitCode] { exitCode = runCheck(*options); });
}

}  // namespace orodorev::cli
