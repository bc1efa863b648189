// Reads a whole document straight from JSON text into the tree, without a JsonValue in between.
// It reports exactly what parseJsonText followed by pandocFromJson reports: every parse failure
// wins over every conversion failure, and of conversion failures the one that the element
// readers would meet first. After a conversion failure the rest of the text is still checked.
#pragma once

#include <variant>

#include "document/tree.hpp"
#include "json/json_read.hpp"
#include "json/json_text.hpp"

namespace kestavorni {

using DocumentReadResult = std::variant<Pandoc, ParseFailure, ReadFailure>;

// Arrays and objects may nest `maxNesting` levels deep.
DocumentReadResult readDocument(ByteSource& source, std::size_t maxNesting = kMaxNesting);

}  // namespace kestavorni
