#pragma once
// Opening a database for a command: map the primary file, read its boot page, file
// list and catalog, and find its secondary files. Every command gives the scan's
// verdict: a file that cannot be opened, or whose catalog lists no object, is refused
// with the scan's message.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HeadlessFrame.h"
#include "catalog/Catalog.h"
#include "storage/BootPage.h"
#include "storage/DatabaseFile.h"

namespace orodorev::cli {

struct LoadedCatalog {
  std::unique_ptr<HeadlessFrame> frame;
  std::unique_ptr<DatabaseFile> file;
  std::unique_ptr<Catalog> catalog;
};

// Nothing when the file cannot be opened or holds no catalog; stderr has said why.
std::optional<LoadedCatalog> openCatalog(const std::string& path);

struct OpenedDatabase : LoadedCatalog {
  std::optional<CBootPage> boot;
  std::vector<FileRow> fileList;
};

// As openCatalog, with the boot page and the completed file list.
std::optional<OpenedDatabase> openDatabase(const std::string& path);

// The object a name typed on the command line means (see resolveObjectName); when it
// means none, says so on stderr with the closest names. `what` names the kind of
// object in that message, for example "table".
std::optional<ObjectRow> findNamedObject(const Catalog& catalog, const std::string& typed, const std::string& type,
                                         const std::string& what);

}  // namespace orodorev::cli
