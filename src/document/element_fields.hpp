// The readers of a tagged object's "c" by constructor, shared by the element readers and by the
// reader that builds the document straight from the JSON text.
#pragma once

#include <cstddef>

#include "document/tree.hpp"
#include "json/json_read.hpp"

namespace kestavorni {

// Which constructors have fields, in declaration order.
inline constexpr bool kInlineHasFields[19] = {true, true, true, true,  true,  true,  true,
                                              true, true, true, false, false, false, true,
                                              true, true, true, true,  true};
inline constexpr bool kBlockHasFields[14] = {true, true, true, true,  true, true, true,
                                             true, true, true, false, true, true, false};
inline constexpr bool kMetaValueHasFields[6] = {true, true, true, true, true, true};

// The constructor's fields read from its "c" value.
Expected<Inline> inlineFieldsFromJson(std::size_t constructor, JsonValue& c);
Expected<Block> blockFieldsFromJson(std::size_t constructor, JsonValue& c);
Expected<MetaValue> metaValueFieldsFromJson(std::size_t constructor, JsonValue& c);
// Space, SoftBreak or LineBreak; HorizontalRule or Null.
Inline fieldlessInline(std::size_t constructor);
Block fieldlessBlock(std::size_t constructor);

}  // namespace kestavorni
