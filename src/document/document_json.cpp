/*
 * Converts a whole document between a parsed JsonValue tree and the document tree, in both
 * directions. Reading goes through the envelope, the version check, the metadata and the blocks in
 * that order, and the first step that fails ends it with its ReadFailure. Metadata values recurse:
 * the tag picks a constructor, and maps and lists come back for their items. Writing sends the
 * same shapes through one JsonWriter as it walks the tree.
 */
#include "document/document_json.hpp"

#include <algorithm>

#include "document/element_fields.hpp"
#include "document/element_json.hpp"

namespace kestavorni {

namespace {

// The entries keep the order in which the map yields them; nothing is sorted here.
Expected<MetaMapping> metaMappingFromJson(JsonValue& value) {
  auto map = mapFromJson(value, metaValueFromJson);
  if (!map) return std::move(map.failure());
  MetaMapping mapping;
  mapping.reserve(map->size());
  for (auto& [key, item] : *map)
    mapping.push_back(MetaEntry{std::move(key), std::move(item)});
  return mapping;
}

// Gives {1, 20} as "[1,20]" and an empty version as "[]".
std::string renderVersion(const std::vector<std::int64_t>& version) {
  std::string out = "[";
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(version[i]));
  }
  out.push_back(']');
  return out;
}

}  // namespace

Expected<MetaValue> metaValueFromJson(JsonValue& value) {
  auto tagged = taggedFromJson(value, kMetaValueNames, kMetaValueHasFields);
  if (!tagged) return std::move(tagged.failure());
  return readAtStep(
      "c", [&](JsonValue& c) { return metaValueFieldsFromJson(tagged->constructor, c); },
      *tagged->content);
}

// The case numbers are positions in kMetaValueNames. DocumentReader::metaFields uses the same
// numbers, so a change of order has to reach both.
Expected<MetaValue> metaValueFieldsFromJson(std::size_t constructor, JsonValue& content) {
  // Passes a failed read on unchanged; otherwise `make` builds the node from the value moved out
  // of `read`.
  auto wrap = [](auto read, auto make) -> Expected<MetaValue> {
    if (!read) return std::move(read.failure());
    return MetaValue(make(std::move(*read)));
  };
  switch (constructor) {
    case 0:
      return wrap(metaMappingFromJson(content),
                  [](MetaMapping m) { return MetaMap{std::move(m)}; });
    case 1:
      return wrap(listFromJson(content, metaValueFromJson),
                  [](std::vector<MetaValue> items) { return MetaList{std::move(items)}; });
    case 2:
      return wrap(boolFromJson(content), [](bool b) { return MetaBool{b}; });
    case 3:
      return wrap(textFromJson(content), [](Text text) { return MetaString{std::move(text)}; });
    case 4:
      return wrap(inlinesFromJson(content),
                  [](Inlines list) { return MetaInlines{std::move(list)}; });
    default:
      return wrap(blocksFromJson(content), [](Blocks list) { return MetaBlocks{std::move(list)}; });
  }
}

// The size is tested first so that both indexes exist. {1, 17} and {1, 17, 9} pass; {1} and {1,
// 18, 0} fail.
std::optional<ReadFailure> checkApiVersion(const std::vector<std::int64_t>& version) {
  if (version.size() >= 2 && version[0] == documentApiVersion[0] &&
      version[1] == documentApiVersion[1])
    return std::nullopt;
  std::vector<std::int64_t> ours(documentApiVersion.begin(), documentApiVersion.end());
  return failWith("Incompatible API versions: encoded with " + renderVersion(version) +
                  " but attempted to decode with " + renderVersion(ours) + ".");
}

Expected<Pandoc> pandocFromJson(JsonValue& value) {
  JsonObject* envelope = value.asObject();
  if (envelope == nullptr) return failNoMatch();

  auto version = optionalMember(*envelope, "pandoc-api-version",
                                [](JsonValue& v) { return listFromJson(v, intFromJson); });
  if (!version) return std::move(version.failure());
  // Two layers: the Expected holds a failed conversion, and the optional inside it is empty when
  // there is no version to convert.
  if (!*version) return failWith("JSON missing pandoc-api-version.");
  // Checked before the metadata and blocks are converted, so a document of another version reports
  // that rather than some later mismatch.
  if (auto incompatible = checkApiVersion(**version)) return std::move(*incompatible);

  auto meta = requiredMember(*envelope, "meta", metaMappingFromJson);
  if (!meta) return std::move(meta.failure());
  auto blocks = requiredMember(*envelope, "blocks", blocksFromJson);
  if (!blocks) return std::move(blocks.failure());
  return Pandoc{Meta{std::move(*meta)}, std::move(*blocks)};
}

// Sorts pointers, not entries, because the mapping is const and copying would duplicate whole
// subtrees. The hash is worked out once per entry, not in the comparisons.
void metaToJson(const MetaMapping& mapping, JsonWriter& writer) {
  // Member order; among equal hashes the member added first, and members are added in
  // descending key order, so the greater key comes first.
  std::vector<std::pair<std::uint32_t, const MetaEntry*>> order;
  order.reserve(mapping.size());
  for (const MetaEntry& entry : mapping)
    order.emplace_back(memberOrderKey(keyHash(entry.key)), &entry);
  // With order keys 5, 3, 5 for "a", "b", "c", the output order is "b", "c", "a".
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->key > b.second->key;
  });
  writer.raw('{');
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) writer.raw(',');
    writer.string(order[i].second->key);
    writer.raw(':');
    metaValueToJson(order[i].second->value, writer);
  }
  writer.raw('}');
}

void metaValueToJson(const MetaValue& value, JsonWriter& writer) {
  // The variant's alternatives must stand in the order of kMetaValueNames, or values would be
  // written under the wrong tag.
  std::string_view name = kMetaValueNames[value.node.index()];
  std::visit(
      [&](const auto& node) {
        using T = std::remove_cvref_t<decltype(node)>;
        taggedToJson(writer, name, [&] {
          if constexpr (std::is_same_v<T, MetaMap>) {
            metaToJson(node.entries, writer);
          } else if constexpr (std::is_same_v<T, MetaList>) {
            writer.raw('[');
            for (std::size_t i = 0; i < node.items.size(); ++i) {
              if (i > 0) writer.raw(',');
              metaValueToJson(node.items[i], writer);
            }
            writer.raw(']');
          } else if constexpr (std::is_same_v<T, MetaBool>) {
            writer.raw(node.value ? "true" : "false");
          } else if constexpr (std::is_same_v<T, MetaString>) {
            writer.string(node.text);
          } else if constexpr (std::is_same_v<T, MetaInlines>) {
            inlinesToJson(node.content, writer);
          } else {
            // What is left is MetaBlocks; a new alternative would also land here unless it gets
            // its own branch.
            blocksToJson(node.content, writer);
          }
        });
      },
      value.node);
}

void pandocToJson(const Pandoc& document, JsonWriter& writer) {
  // Member order: "blocks", "pandoc-api-version", "meta".
  writer.raw("{\"blocks\":");
  // The blocks come before the version, so a reader of this text can't wait for the version before
  // it reads them.
  blocksToJson(document.blocks, writer);
  writer.raw(",\"pandoc-api-version\":[");
  for (std::size_t i = 0; i < documentApiVersion.size(); ++i) {
    if (i > 0) writer.raw(',');
    writer.integer(documentApiVersion[i]);
  }
  writer.raw("],\"meta\":");
  metaToJson(document.meta.entries, writer);
  writer.raw('}');
}

}  // namespace kestavorni
