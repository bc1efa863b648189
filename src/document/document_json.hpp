// pandoc's JSON form of the whole document: the envelope, the API version and the metadata.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/tree.hpp"
#include "json/json_read.hpp"
#include "json/json_text.hpp"

namespace kestavorni {

// Stamped on every document written; a document read must begin with its first two numbers.
inline constexpr std::array<std::int64_t, 4> documentApiVersion{1, 17, 5, 4};

Expected<Pandoc> pandocFromJson(JsonValue& value);
// The incompatibility failure (of the document itself), unless the version begins with 1, 17.
std::optional<ReadFailure> checkApiVersion(const std::vector<std::int64_t>& version);
Expected<MetaValue> metaValueFromJson(JsonValue& value);

void pandocToJson(const Pandoc& document, JsonWriter& writer);
void metaToJson(const MetaMapping& mapping, JsonWriter& writer);
void metaValueToJson(const MetaValue& value, JsonWriter& writer);

}  // namespace kestavorni
