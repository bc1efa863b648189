// Where in this program's source a failure was raised, for the report's location lines.
// (Our own, because not every supported compiler provides std::source_location.)
#pragma once

namespace kestavorni {

struct SourceLocation {
  const char* file = "";
  unsigned line = 0;

  // As a default argument it records the caller's place.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return SourceLocation{file, line};
  }
};

}  // namespace kestavorni
