// pandoc's JSON form of the elements below the document envelope: tagged objects {"t","c"},
// citations, attributes, targets and the enumerations.
#pragma once

#include <span>
#include <string_view>

#include "document/tree.hpp"
#include "json/json_read.hpp"
#include "json/json_text.hpp"

namespace kestavorni {

// ---- Reading ----

struct Tagged {
  std::size_t constructor;  // index into the names given
  JsonValue* content;       // the "c" member, or nullptr for a constructor without fields
};

// Checks the object, reads "t" (compared as a JSON value with each name in turn), and looks up
// "c" only for a constructor that has fields.
Expected<Tagged> taggedFromJson(JsonValue& value, std::span<const std::string_view> names,
                                std::span<const bool> hasFields);

Expected<Inline> inlineFromJson(JsonValue& value);
Expected<Block> blockFromJson(JsonValue& value);
Expected<Citation> citationFromJson(JsonValue& value);
Expected<Attributes> attributesFromJson(JsonValue& value);
Expected<LinkTarget> linkTargetFromJson(JsonValue& value);
Expected<Inlines> inlinesFromJson(JsonValue& value);
Expected<Blocks> blocksFromJson(JsonValue& value);

// The constructor names of each enumeration, in declaration order.
template <class Enum>
std::span<const std::string_view> enumNames();

template <>
std::span<const std::string_view> enumNames<Alignment>();
template <>
std::span<const std::string_view> enumNames<ListNumberStyle>();
template <>
std::span<const std::string_view> enumNames<ListNumberDelim>();
template <>
std::span<const std::string_view> enumNames<QuoteType>();
template <>
std::span<const std::string_view> enumNames<MathType>();
template <>
std::span<const std::string_view> enumNames<CitationMode>();

template <class Enum>
Expected<Enum> enumFromJson(JsonValue& value);

// ---- Writing (straight into the writer, in member order: "t" before "c") ----

// Writes {"t":name} or, with content, {"t":name,"c":<content>}.
template <class Content>
void taggedToJson(JsonWriter& writer, std::string_view name, Content&& writeContent) {
  writer.raw("{\"t\":\"");
  writer.raw(name);
  writer.raw("\",\"c\":");
  writeContent();
  writer.raw('}');
}
void taggedToJson(JsonWriter& writer, std::string_view name);

void inlineToJson(const Inline& inline_, JsonWriter& writer);
void blockToJson(const Block& block, JsonWriter& writer);
void citationToJson(const Citation& citation, JsonWriter& writer);
void attributesToJson(const Attributes& attributes, JsonWriter& writer);
void linkTargetToJson(const LinkTarget& target, JsonWriter& writer);
void inlinesToJson(const Inlines& inlines, JsonWriter& writer);
void blocksToJson(const Blocks& blocks, JsonWriter& writer);

template <class Enum>
void enumToJson(Enum value, JsonWriter& writer) {
  taggedToJson(writer, enumNames<Enum>()[static_cast<std::size_t>(value)]);
}

}  // namespace kestavorni
