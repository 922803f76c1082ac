#pragma once
// Finding an object by the name a user types. The catalog lists objects as
// schema.name (or, in a SQL 2000 catalog, by name alone); a user may leave out the
// schema, name an owner the catalog does not list, quote parts in brackets, and write
// letters in either case, as SQL Server's default collations compare names.

#include <optional>
#include <string>
#include <vector>

#include "catalog/Catalog.h"

namespace orodorev {

struct NameMatch {
  std::optional<ObjectRow> object;  // the one object meant
  // When no object is meant: the objects that fit equally well, or else the names that
  // come closest to what was typed, closest first.
  std::vector<std::string> candidates;
  bool ambiguous = false;
};

// The object a typed name means among those of the type code given (and, as findObject
// takes them, every object that is neither a user nor a system table). A name as the
// catalog lists it wins; then the same name in other case; then the name without its
// schema (dbo's first); then, for a name with a schema, an object listed without one.
NameMatch resolveObjectName(const Catalog& catalog, const std::string& typed, const std::string& type);

// "no table named X" with the candidates, for an error message.
std::string describeUnmatchedName(const NameMatch& match, const std::string& typed, const std::string& what);

// Names compared as a case-insensitive collation compares them.
std::string foldNameCase(const std::string& name);

}  // namespace orodorev
