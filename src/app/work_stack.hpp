// A stack deep enough for the deepest document the reader accepts. One implementation per
// operating system.
#pragma once

#include <cstddef>
#include <functional>

namespace kestavorni::platform {

// Runs `work` on a thread whose stack reserves `stackBytes`, and returns its result.
int runWithStack(std::size_t stackBytes, const std::function<int()>& work);

// Enough for the deepest nesting the JSON reader accepts, through every stage of the run.
inline constexpr std::size_t kWorkStackBytes = std::size_t{4} << 30;
static_assert(sizeof(std::size_t) >= 8, "built for 64-bit targets only: the work stack needs it");

}  // namespace kestavorni::platform
