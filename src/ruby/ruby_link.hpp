// The filter's one rewriting rule: a link whose text is one Str and whose URL begins with "-".
#pragma once

#include <optional>

#include "document/tree.hpp"

namespace kestavorni {

// HTML ruby markup for "html", a LaTeX \ruby command for "latex" (both compared ignoring case,
// both marked with the format as given), the annotation alone for any other format; every
// other inline, and every inline without a format, comes back unchanged.
Inline rewriteRubyLink(const std::optional<Format>& format, Inline inline_);

}  // namespace kestavorni
