/*
 * Turns the command line's words into the program's name and the optional format.
 */
#include "app/entry.hpp"

namespace kestavorni {

std::string_view programNameOf(std::string_view firstWord) {
  // A word that ends in a separator yields an empty name.
  std::size_t separator = firstWord.find_last_of("/\\");
  return separator == std::string_view::npos ? firstWord : firstWord.substr(separator + 1);
}

std::optional<Format> formatOf(const std::vector<std::string>& words) {
  if (words.size() < 2) return std::nullopt;
  return Format(words[1]);
}

}  // namespace kestavorni
