/*
 * Resolves a name a user typed to one catalog object, trying stricter matches before looser ones,
 * and offers near names when nothing fits. The typed text is split into an optional schema and a
 * name, with brackets removed. Comparisons go through foldNameCase, which lowercases each decoded
 * code point through the wchar_t ctype facet of the C.UTF-8 locale, or only ASCII letters when
 * that locale cannot be built. Resolver::resolve runs its tests in order, each through pick, which
 * narrows to the asked type and then to dbo before reporting ambiguity. With no fit, closestNames
 * ranks accepted objects by edit distance over code points.
 */
#include "catalog/ObjectNames.h"

#include <algorithm>
#include <locale>

#include "app/Text.h"

namespace orodorev {
namespace {

constexpr size_t kMostCandidates = 5;
constexpr const char* kDefaultSchema = "dbo";

// The locale's tables know the case of every letter, not only of ASCII ones.
const std::ctype<wchar_t>* unicodeCase() {
  // The facet is built once, on the first call; the lambda catches the exception std::locale
  // throws when C.UTF-8 is not available and leaves a null facet, which callers must test.
  static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
    try {
      static const std::locale locale("C.UTF-8");
      return &std::use_facet<std::ctype<wchar_t>>(locale);
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return facet;
}

// Decodes one UTF-8 sequence at `at`; a malformed byte stands for itself.
uint32_t nextCodePoint(const std::string& text, size_t& at) {
  auto first = static_cast<uint8_t>(text[at]);
  // The lead byte sets the continuation count: 0xC0 to 0xDF gives one, 0xE0 to 0xEF two, and 0xF0
  // and up three; anything below 0xC0 (ASCII or a stray continuation byte) gives none.
  size_t extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
  if (extra == 0) {
    ++at;
    return first;
  }
  // The mask keeps the lead byte's payload bits: for é (0xC3 0xA9) extra is 1 and the mask 0x1F
  // gives 3, then (3 << 6) | 0x29 = 0xE9.
  uint32_t value = first & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    // On a truncated sequence or a byte that is not a continuation, the lead byte stands alone and
    // only one byte is consumed, so the next call starts again on the following byte.
    if (at + k >= text.size() || (static_cast<uint8_t>(text[at + k]) & 0xC0) != 0x80) {
      ++at;
      return first;
    }
    value = (value << 6) | (static_cast<uint8_t>(text[at + k]) & 0x3F);
  }
  at += extra + 1;
  return value;
}

std::vector<uint32_t> codePoints(const std::string& text) {
  std::vector<uint32_t> points;
  for (size_t at = 0; at < text.size();) points.push_back(nextCodePoint(text, at));
  return points;
}

// A name part without the brackets that quote it: [Order Details] is Order Details.
std::string unquoted(std::string part) {
  // Brackets are stripped only when they sit at both ends; a part like [a]b comes back unchanged.
  if (part.size() >= 2 && part.front() == '[' && part.back() == ']') return part.substr(1, part.size() - 2);
  return part;
}

struct TypedName {
  std::optional<std::string> schema;
  std::string name;
};

// schema.name, [schema].[name], or a name alone; a dot inside brackets is part of the name.
TypedName splitTyped(const std::string& typed) {
  bool quoted = false;
  // The flag turns on at [ and off at ], so in [a.b].c the first dot is skipped and the split
  // falls at the second. The first unquoted dot wins, so a.b.c gives schema a and name b.c.
  for (size_t k = 0; k < typed.size(); ++k) {
    if (typed[k] == '[') quoted = true;
    if (typed[k] == ']') quoted = false;
    if (typed[k] == '.' && !quoted) return {unquoted(typed.substr(0, k)), unquoted(typed.substr(k + 1))};
  }
  return {std::nullopt, unquoted(typed)};
}

// The name of a schema-qualified catalog name without its schema; nothing for a name
// the catalog lists without one.
std::optional<std::string> bareName(const std::string& listed) {
  // The split is at the first dot, so anything after a second dot stays in the returned name.
  size_t dot = listed.find('.');
  if (dot == std::string::npos) return std::nullopt;
  return listed.substr(dot + 1);
}

// Levenshtein distance kept in a single row: before row[j] is overwritten, diagonal holds the
// previous row's value at j-1. For example, kitten to sitting gives 3.
size_t editDistance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

class Resolver {
 public:
  Resolver(const Catalog& catalog, const std::string& typed, const std::string& type)
      : catalog_(catalog), typed_(typed), type_(type), parts_(splitTyped(typed)) {}

  NameMatch resolve() const {
    for (const ObjectRow& row : catalog_.objects)
      if (accepted(row) && row.name == typed_) return {row, {}, false};
    // Second step: the whole text, case-folded, so DBO.Orders meets dbo.orders.
    std::string folded = foldNameCase(typed_);
    if (auto match = pick([&](const ObjectRow& row) { return foldNameCase(row.name) == folded; })) return *match;
    std::string name = foldNameCase(parts_.name);
    // With a schema, the qualified name is rebuilt from its unquoted parts, so [dbo].[Orders]
    // meets dbo.Orders. Without a schema, the name is compared with each listed name's part after
    // its first dot.
    if (parts_.schema) {
      std::string qualified = foldNameCase(*parts_.schema + "." + parts_.name);
      if (auto match = pick([&](const ObjectRow& row) { return foldNameCase(row.name) == qualified; })) return *match;
      // A SQL 2000 catalog lists its objects without their owner.
      if (auto match = pick([&](const ObjectRow& row) { return !bareName(row.name) && foldNameCase(row.name) == name; }))
        return *match;
    } else if (auto match = pick([&](const ObjectRow& row) {
                 auto bare = bareName(row.name);
                 return bare && foldNameCase(*bare) == name;
               })) {
      return *match;
    }
    // This is reached only when every step found nothing; the candidates come from edit distance,
    // not from any partial match.
    return {std::nullopt, closestNames(), false};
  }

 private:
  bool accepted(const ObjectRow& row) const {
    // Rows of the asked type pass, and so does every row whose type is neither U nor S, so tables
    // of the other table type are left out.
    return row.type == type_ || (row.type != "U " && row.type != "S ");
  }

  // The one object the test fits: of the type asked for before others, then in schema
  // dbo before others; several left over make the name ambiguous.
  template <typename Test>
  std::optional<NameMatch> pick(Test fits) const {
    std::vector<const ObjectRow*> found;
    for (const ObjectRow& row : catalog_.objects)
      if (accepted(row) && fits(row)) found.push_back(&row);
    if (found.empty()) return std::nullopt;
    // Each narrowing keeps the old set when nothing passes it, so a lone row of another type or
    // schema still wins. Two rows of the asked type, one of them in dbo, leave only the dbo one.
    narrow(found, [&](const ObjectRow* row) { return row->type == type_; });
    narrow(found, [](const ObjectRow* row) { return row->name.rfind(std::string(kDefaultSchema) + ".", 0) == 0; });
    if (found.size() == 1) return NameMatch{*found.front(), {}, false};
    NameMatch match;
    match.ambiguous = true;
    for (const ObjectRow* row : found) match.candidates.push_back(row->name);
    return match;
  }

  template <typename Keep>
  static void narrow(std::vector<const ObjectRow*>& found, Keep keep) {
    std::vector<const ObjectRow*> kept;
    std::copy_if(found.begin(), found.end(), std::back_inserter(kept), keep);
    if (!kept.empty()) found = kept;
  }

  std::vector<std::string> closestNames() const {
    auto typed = codePoints(foldNameCase(parts_.name));
    // The allowed distance is at least 2, or a third of the typed code points for longer names; a
    // 12-letter name allows 4.
    size_t limit = std::max<size_t>(2, typed.size() / 3);
    std::vector<std::pair<size_t, std::string>> scored;
    for (const ObjectRow& row : catalog_.objects) {
      if (!accepted(row)) continue;
      // Listed names are compared without their schema, matching the typed name, which is compared
      // without its schema.
      size_t distance = editDistance(typed, codePoints(foldNameCase(bareName(row.name).value_or(row.name))));
      if (distance <= limit) scored.emplace_back(distance, row.name);
    }
    // stable_sort keeps catalog order among equal distances; repeated listed names are skipped, so
    // at most five distinct names come back.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& [distance, listed] : scored) {
      if (names.size() == kMostCandidates) break;
      if (std::find(names.begin(), names.end(), listed) == names.end()) names.push_back(listed);
    }
    return names;
  }

  const Catalog& catalog_;
  const std::string& typed_;
  const std::string& type_;
  TypedName parts_;
};

}  // namespace

// Every decoded code point is lowered, not only ASCII ones, and the result is re-encoded as UTF-8,
// so its byte length may differ from the input's.
std::string foldNameCase(const std::string& name) {
  const std::ctype<wchar_t>* facet = unicodeCase();
  std::string folded;
  folded.reserve(name.size());
  for (uint32_t point : codePoints(name)) {
    if (facet) point = static_cast<uint32_t>(facet->tolower(static_cast<wchar_t>(point)));
    else if (point >= 'A' && point <= 'Z') point += 'a' - 'A';
    appendUtf8(folded, point);
  }
  return folded;
}

NameMatch resolveObjectName(const Catalog& catalog, const std::string& typed, const std::string& type) {
  // Resolver holds references to typed and type, so it must not outlive this call.
  return Resolver(catalog, typed, type).resolve();
}

std::string describeUnmatchedName(const NameMatch& match, const std::string& typed, const std::string& what) {
  // The wording depends only on ambiguous: a match that is not ambiguous reads "no X named Y",
  // whether or not candidates follow.
  std::string text = (match.ambiguous ? "more than one " + what + " named " : "no " + what + " named ") + typed;
  if (match.candidates.empty()) return text;
  // When ambiguous, the candidates are the equal fits; otherwise they are the closest names.
  text += match.ambiguous ? ": " : "; closest: ";
  for (size_t k = 0; k < match.candidates.size(); ++k) text += (k ? ", " : "") + match.candidates[k];
  return text;
}

}  // namespace orodorev
