// Offers every inline of a document to a function, contents before container, each once.
#pragma once

#include <functional>

#include "document/tree.hpp"

namespace kestavorni {

// Takes the inline by rvalue so that handing it over costs no copy and no extra move.
using InlineFunction = std::function<Inline(Inline&&)>;

// Consumes the document and rebuilds it in place around the function's results, which are final:
// they are neither searched nor offered again. Recursion depth follows the nesting of the tree;
// callers run it on a stack sized for the deepest tree the reader accepts.
Pandoc walkInlines(const InlineFunction& function, Pandoc document);

}  // namespace kestavorni
