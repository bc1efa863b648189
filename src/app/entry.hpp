// What the process entry makes of the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/tree.hpp"

namespace kestavorni {

// The first word without its directory part: everything up to the last "/" or "\" removed.
std::string_view programNameOf(std::string_view firstWord);

// The first argument after the program's name, if there is one; further ones are ignored.
std::optional<Format> formatOf(const std::vector<std::string>& words);

}  // namespace kestavorni
