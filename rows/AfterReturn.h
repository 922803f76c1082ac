#pragma once
// Runs an action as its scope ends, after the function's returned value is made: a
// value text can be returned as it was rendered, with no copy, while what the rendering
// consumed is still taken into account after it.

#include <utility>

namespace orodorev {

template <typename Action>
class AfterReturn {
 public:
  explicit AfterReturn(Action action) : action_(std::move(action)) {}
  ~AfterReturn() { action_(); }
  AfterReturn(const AfterReturn&) = delete;
  AfterReturn& operator=(const AfterReturn&) = delete;

 private:
  Action action_;
};

}  // namespace orodorev
