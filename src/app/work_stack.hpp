// A stack for the run's work, and how deep a document it can hold. Reading the document,
// rewriting, writing and releasing the tree recurse once per level of nesting. One
// implementation per operating system.
#pragma once

#include <cstddef>
#include <functional>

#include "json/json_text.hpp"

namespace kestavorni::platform {

namespace work_stack_detail {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
}  // namespace work_stack_detail

// What the work asks for: enough for kMaxNesting levels, through every stage of the run.
inline constexpr std::size_t kWorkStackBytes = std::size_t{4} << 30;
static_assert(sizeof(std::size_t) >= 8, "built for 64-bit targets only: the work stack needs it");

// Stack one level of nesting may take in the stage that needs the most. Measured at most 632
// bytes optimised on Linux, 760 on Windows and 912 unoptimised; 5728 with AddressSanitizer,
// whose checks widen every frame. Each with room to spare.
inline constexpr std::size_t kStackPerLevel = work_stack_detail::kAddressSanitizer ? 8192 : 1536;

// Stack kept for what does not recurse: the frames below the first level and the library calls
// at the deepest one (allocation, unwinding a failed allocation, writing a report).
inline constexpr std::size_t kStackReserve =
    work_stack_detail::kAddressSanitizer ? std::size_t{256} << 10 : std::size_t{64} << 10;

// The stack that `levels` levels of nesting need.
constexpr std::size_t stackBytesFor(std::size_t levels) {
  return kStackReserve + levels * kStackPerLevel;
}

// The nesting a stack of `stackBytes` holds: kMaxNesting, or fewer levels rounded down to two
// significant digits, so that the number in the report does not move with a few bytes more or
// less of stack.
constexpr std::size_t nestingLimitFor(std::size_t stackBytes) {
  if (stackBytes <= kStackReserve) return 0;
  std::size_t levels = (stackBytes - kStackReserve) / kStackPerLevel;
  if (levels >= kMaxNesting) return kMaxNesting;
  std::size_t unit = 1;
  while (levels / unit >= 100)
    unit *= 10;
  return levels / unit * unit;
}

// Runs `work` on a thread whose stack reserves `stackBytes`, or less when that much cannot be
// had: half of it in turn, but never more than a quarter of a limit on the process's address
// space or data, and the main thread's own stack when no thread with more can be made. Returns
// the work's result; the work is told how many bytes of stack it has.
int runWithStack(std::size_t stackBytes, const std::function<int(std::size_t)>& work);

}  // namespace kestavorni::platform
