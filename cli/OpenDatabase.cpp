#include "cli/OpenDatabase.h"

#include <iostream>

#include "catalog/ObjectNames.h"
#include "cli/CliFrame.h"
#include "run/DatabaseOpening.h"
#include "run/ScanWorker.h"

namespace orodorev::cli {

std::optional<LoadedCatalog> openCatalog(const std::string& path) {
  LoadedCatalog loaded;
  loaded.frame = makeCliFrame(path);
  OpenedDatabaseFile opened = openDatabaseFile(path, false, *loaded.frame);
  for (const std::string& note : opened.notes) std::cerr << note << '\n';
  if (!opened.file) return std::nullopt;
  loaded.file = std::move(opened.file);
  loaded.catalog = std::make_unique<Catalog>(loaded.file.get());
  loadCatalog(*loaded.file, *loaded.catalog, path);
  if (loaded.catalog->objects.empty()) {
    std::cerr << kNoCatalogObjects << '\n';
    return std::nullopt;
  }
  return loaded;
}

std::optional<OpenedDatabase> openDatabase(const std::string& path) {
  auto loaded = openCatalog(path);
  if (!loaded) return std::nullopt;
  OpenedDatabase database;
  static_cast<LoadedCatalog&>(database) = std::move(*loaded);
  database.boot = readDatabaseName(*database.file);
  database.fileList = database.catalog->files;
  return database;
}

std::optional<ObjectRow> findNamedObject(const Catalog& catalog, const std::string& typed, const std::string& type,
                                         const std::string& what) {
  NameMatch match = resolveObjectName(catalog, typed, type);
  if (!match.object) std::cerr << describeUnmatchedName(match, typed, what) << '\n';
  return match.object;
}

}  // namespace orodorev::cli
