#pragma once
// What the row readers take from the run's options and keep while a record is read.
// Each thread has its own copy, so several threads can decode pages of one table at
// once while the user-interface thread changes the application state.

#include <cstdint>
#include <optional>

namespace orodorev {

struct DecodeOptions {
  bool largeValuePlaceholders = false;  // listing in the window: large values as placeholders
  bool showDeleted = false;
  bool showAdvancedDeleted = false;
  bool operator==(const DecodeOptions&) const = default;
};

// The options as the application state holds them now.
DecodeOptions currentDecodeOptions();

// This thread's options: those a DecodeOptionsScope set, else the application state's.
DecodeOptions decodeOptions();

// Fixes this thread's options for its lifetime (a decoding worker's, or one page's).
class DecodeOptionsScope {
 public:
  explicit DecodeOptionsScope(const DecodeOptions& options);
  ~DecodeOptionsScope();
  DecodeOptionsScope(const DecodeOptionsScope&) = delete;
  DecodeOptionsScope& operator=(const DecodeOptionsScope&) = delete;

 private:
  std::optional<DecodeOptions> saved_;
};

// The collation of the large value this thread is reading (its 8-bit text's code page).
void setLargeValueCollation(int64_t collationId);
int64_t largeValueCollation();

}  // namespace orodorev
