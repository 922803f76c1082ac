/*
 * Scores how well a recovery listing brings back deleted rows. For each table it compares the rows
 * read before and after deletion with the rows deleted. Rows are handled as multisets, a map from
 * values to a count, so duplicates count one by one. Each recovered row the untouched file did not
 * already yield counts as exact, partial (agreeing in half its values with a still-missing deleted
 * row) or garbage. The live rows are checked against those expected to remain.
 */
#include "tools/RecoveryScore.h"

#include <algorithm>

namespace orodorev::tools {
namespace {

using Bag = std::map<Values, int>;

void add(Bag& bag, const std::vector<Values>& rows) {
  for (const Values& row : rows) ++bag[row];
}

// Takes from the bag every row of the other, as far as it holds them; returns how many.
int remove(Bag& bag, const Bag& other) {
  int removed = 0;
  for (const auto& [row, count] : other) {
    auto it = bag.find(row);
    if (it == bag.end()) continue;
    // Taking at most the bag's count keeps counts from going negative. Erasing emptied entries
    // keeps find and iteration over real rows only.
    int taken = std::min(it->second, count);
    it->second -= taken;
    removed += taken;
    if (it->second == 0) bag.erase(it);
  }
  return removed;
}

int size(const Bag& bag) {
  int total = 0;
  for (const auto& entry : bag) total += entry.second;
  return total;
}

// The rows beyond the live ones.
Bag recovered(const RecoveredRows& rows) {
  Bag bag;
  for (const std::vector<Values>* part : {&rows.ghosts, &rows.carved, &rows.former}) add(bag, *part);
  return bag;
}

// Half means at least half the columns: 2 of 4 agree, 5 columns need 3. Rows of different width or
// no columns never agree.
bool agreesInHalf(const Values& a, const Values& b) {
  if (a.size() != b.size() || a.empty()) return false;
  size_t equal = 0;
  for (size_t k = 0; k < a.size(); ++k) equal += a[k] == b[k];
  return 2 * equal >= a.size();
}

RecoveryScore scoreTable(const RecoveredRows* before, const RecoveredRows* after, const Bag& deleted) {
  // A table absent on one side is scored as if it had no rows there.
  static const RecoveredRows none;
  if (!before) before = &none;
  if (!after) after = &none;
  RecoveryScore score;
  score.deleted = size(deleted);

  // Rows the listing brings back that the untouched file did not yield already.
  Bag fresh = recovered(*after);
  Bag older = recovered(*before);
  remove(fresh, older);
  Bag unmatched = fresh;
  score.exact = remove(unmatched, deleted);
  Bag missing = deleted;
  // missing holds the deleted rows no fresh row matched exactly; partial matches below draw on
  // these.
  remove(missing, fresh);
  Bag lost = older;
  // Older recovered rows the later listing no longer yields.
  remove(lost, recovered(*after));
  score.olderLost = size(lost);
  for (const auto& entry : unmatched) {
    const auto& row = entry.first;  // named, not bound: clang 14 lambdas cannot capture bindings
    for (int k = 0; k < entry.second; ++k) {
      // Each unmatched copy claims the first missing row that agrees in half and uses up one of
      // its count, so two fresh rows cannot share one deleted row.
      auto partner = std::find_if(missing.begin(), missing.end(),
                                  [&](const auto& candidate) { return agreesInHalf(row, candidate.first); });
      if (partner == missing.end()) {
        ++score.garbage;
        continue;
      }
      ++score.partial;
      if (--partner->second == 0) missing.erase(partner);
    }
  }

  Bag expected;
  add(expected, before->live);
  remove(expected, deleted);
  Bag listed;
  add(listed, after->live);
  Bag unexpected = listed;
  remove(unexpected, expected);
  remove(expected, listed);
  // Counts both directions: listed rows not expected plus expected rows not listed.
  score.listingMismatches = size(unexpected) + size(expected);
  return score;
}

}  // namespace

RecoveryScore& RecoveryScore::operator+=(const RecoveryScore& other) {
  deleted += other.deleted;
  exact += other.exact;
  partial += other.partial;
  garbage += other.garbage;
  listingMismatches += other.listingMismatches;
  olderLost += other.olderLost;
  return *this;
}

RecoveryScore scoreRecovery(const std::map<std::string, RecoveredRows>& before,
                            const std::map<std::string, RecoveredRows>& after, const std::vector<DeletedRow>& deleted) {
  std::map<std::string, Bag> deletedByTable;
  // Rows are grouped per table. The operator[] below gives an empty bag to a table with no deleted
  // rows.
  for (const DeletedRow& row : deleted) ++deletedByTable[row.table][row.values];
  std::vector<std::string> tables;
  for (const auto& entry : before) tables.push_back(entry.first);
  // Tables of both sides are scored once each, those of before first.
  for (const auto& entry : after)
    if (!before.count(entry.first)) tables.push_back(entry.first);
  RecoveryScore total;
  for (const std::string& table : tables) {
    auto b = before.find(table);
    auto a = after.find(table);
    total += scoreTable(b == before.end() ? nullptr : &b->second, a == after.end() ? nullptr : &a->second,
                        deletedByTable[table]);
  }
  return total;
}

OlderRows olderRows(const std::map<std::string, RecoveredRows>& tables) {
  OlderRows count;
  for (const auto& entry : tables) {
    count.ghosts += static_cast<int>(entry.second.ghosts.size());
    count.carved += static_cast<int>(entry.second.carved.size());
    count.former += static_cast<int>(entry.second.former.size());
  }
  return count;
}

}  // namespace orodorev::tools
