#include "app/DecodeOptions.h"

#include "app/ApplicationState.h"

namespace orodorev {
namespace {

thread_local std::optional<DecodeOptions> threadOptions;
thread_local int64_t threadLargeValueCollation = 0;

}  // namespace

DecodeOptions currentDecodeOptions() {
  const ApplicationState& s = appState();
  return {s.listing.load(std::memory_order_relaxed), s.showDeleted, s.showAdvancedDeleted};
}

DecodeOptions decodeOptions() { return threadOptions ? *threadOptions : currentDecodeOptions(); }

DecodeOptionsScope::DecodeOptionsScope(const DecodeOptions& options) : saved_(threadOptions) {
  threadOptions = options;
}

DecodeOptionsScope::~DecodeOptionsScope() { threadOptions = saved_; }

void setLargeValueCollation(int64_t collationId) { threadLargeValueCollation = collationId; }
int64_t largeValueCollation() { return threadLargeValueCollation; }

}  // namespace orodorev
