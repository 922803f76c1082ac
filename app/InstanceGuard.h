#pragma once
// One running copy of the program per user session: the first process holds an
// advisory lock on a file for its whole life, and a later process finds it taken.

#include <string>

namespace orodorev {

constexpr const char* kInstanceLockName = "{TARVELSQLRE_EXE_RUNNING1}.lock";

// $XDG_RUNTIME_DIR when set, else /tmp.
std::string defaultInstanceLockFolder();

class InstanceGuard {
 public:
  // Opens (creating when missing) folder/kInstanceLockName and tries to lock it.
  explicit InstanceGuard(const std::string& folder = defaultInstanceLockFolder());
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // False when another process holds the lock. A lock file that cannot be opened at
  // all does not keep the program from starting.
  bool firstInstance() const { return first_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool first_ = true;
};

}  // namespace orodorev
