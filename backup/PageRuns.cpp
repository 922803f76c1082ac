/*
 * Builds the run map. add grows a pending run while each new page follows the last one in both
 * page number and stream offset. seal then puts that run into its file's map after cut clears any
 * older pages it overlaps, so a page added later wins. Queries look only at the sealed map.
 */
#include "backup/PageRuns.h"

#include "storage/PageHeader.h"

namespace orodorev::backup {

void PageRuns::add(PageId id, PageLocation location) {
  if (pending_) {
    auto& [first, run] = *pending_;
    // A page joins the run only if it is the next page of the same file at the next kPageSize
    // offset of the same stream; e.g. a run of 3 from page 10 at offset 0 takes page 13 only at
    // offset 3 * kPageSize.
    if (first.fileId == id.fileId && first.pageNumber + run.count == id.pageNumber &&
        run.start.source == location.source && run.start.offset + run.count * kPageSize == location.offset) {
      ++run.count;
      return;
    }
    seal();
  }
  pending_.emplace(id, Run{1, location});
}

// Removes pages [from, to) from the runs, keeping what lies on either side.
void PageRuns::cut(FileRuns& runs, int32_t from, int32_t to) {
  // The run starting at or before `from` may reach into the cut; e.g. a run of 10 from page 10,
  // cut by [12, 15), keeps pages 10 and 11 and gets a new run of 5 at page 15, 5 pages further on
  // in the stream.
  auto it = runs.upper_bound(from);
  if (it != runs.begin()) {
    auto before = std::prev(it);
    int64_t end = before->first + before->second.count;
    if (end > from) {
      Run kept = before->second;
      before->second.count = from - before->first;
      if (end > to) {
        Run after{end - to, {kept.start.source, kept.start.offset + (to - before->first) * kPageSize}};
        runs.emplace(to, after);
      }
      if (before->second.count == 0) runs.erase(before);
    }
  }
  // Runs starting inside the cut are dropped, except one that passes `to`, which keeps its part
  // from `to` on; runs never overlap, so only that one can, and the loop stops there.
  it = runs.lower_bound(from);
  while (it != runs.end() && it->first < to) {
    int64_t end = it->first + it->second.count;
    if (end > to) {
      Run after{end - to, {it->second.start.source, it->second.start.offset + (to - it->first) * kPageSize}};
      runs.erase(it);
      runs.emplace(to, after);
      break;
    }
    it = runs.erase(it);
  }
}

void PageRuns::seal() {
  if (!pending_) return;
  auto [first, run] = *pending_;
  pending_.reset();
  FileRuns& runs = files_[first.fileId];
  cut(runs, first.pageNumber, static_cast<int32_t>(first.pageNumber + run.count));
  runs.emplace(first.pageNumber, run);
}

std::optional<PageLocation> PageRuns::find(PageId id) const {
  auto file = files_.find(id.fileId);
  if (file == files_.end()) return std::nullopt;
  // The last run starting at or before the page is the only one that can hold it; the page is in
  // it only when it falls within the run's count.
  auto it = file->second.upper_bound(id.pageNumber);
  if (it == file->second.begin()) return std::nullopt;
  --it;
  int64_t index = id.pageNumber - it->first;
  if (index >= it->second.count) return std::nullopt;
  return PageLocation{it->second.start.source, it->second.start.offset + index * kPageSize};
}

int64_t PageRuns::count(int16_t fileId) const {
  auto file = files_.find(fileId);
  if (file == files_.end()) return 0;
  int64_t total = 0;
  for (const auto& [first, run] : file->second) total += run.count;
  return total;
}

std::vector<int16_t> PageRuns::fileIds() const {
  std::vector<int16_t> ids;
  for (const auto& [fileId, runs] : files_)
    if (!runs.empty()) ids.push_back(fileId);
  return ids;
}

void PageRuns::forEachRun(const std::function<bool(PageId, int64_t, PageLocation)>& visit) const {
  for (const auto& [fileId, runs] : files_)
    for (const auto& [first, run] : runs)
      if (!visit(PageId{fileId, first}, run.count, run.start)) return;
}

}  // namespace orodorev::backup
