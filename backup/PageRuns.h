#pragma once
// Where the newest copy of every page of a backup lies, kept as runs of pages that lie
// one after another in one stream, so a database of millions of pages written in few
// runs takes few entries. A page added again replaces the copy added before it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "storage/PageId.h"

namespace orodorev::backup {

struct PageLocation {
  int32_t source = -1;  // which backup file's stream
  int64_t offset = 0;   // in that stream

  bool operator==(const PageLocation&) const = default;
};

class PageRuns {
 public:
  void add(PageId id, PageLocation location);
  // Ends adding: the pages added last join the runs. Queries read only sealed runs, so
  // they are safe from many threads.
  void seal();
  std::optional<PageLocation> find(PageId id) const;
  int64_t count(int16_t fileId) const;
  std::vector<int16_t> fileIds() const;
  // Runs in (file, page) order; stops when visit returns false.
  void forEachRun(const std::function<bool(PageId first, int64_t count, PageLocation location)>& visit) const;

 private:
  struct Run {
    int64_t count = 0;
    PageLocation start;
  };
  using FileRuns = std::map<int32_t, Run>;

  static void cut(FileRuns& runs, int32_t from, int32_t to);

  std::map<int16_t, FileRuns> files_;
  // Pages added one after another gather here before they go into the map.
  std::optional<std::pair<PageId, Run>> pending_;
};

}  // namespace orodorev::backup
