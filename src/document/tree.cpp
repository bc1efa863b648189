/*
 * Compares document trees by value, puts metadata entries into their sorted form and holds the
 * constructor name tables. Comparison recurses: an element compares its variant, which checks the
 * constructor first and then its fields, and these lead back to nested elements. The operators for
 * types that hold vectors of types still incomplete in the header are defined here, where those
 * are complete.
 */
#include "document/tree.hpp"

#include <algorithm>
#include <bit>

#include "json/unicode_tables.hpp"
#include "json/utf8.hpp"

namespace kestavorni {

bool operator==(const Format& a, const Format& b) {
  std::string_view x = a.text_, y = b.text_;
  // Compares one code point from each text per round, as case variants can differ in byte length.
  // "HTML" and "html5" agree for four rounds, then fail below because "5" is left over.
  while (!x.empty() && !y.empty())
    if (simpleLowercase(takeCodePoint(x)) != simpleLowercase(takeCodePoint(y))) return false;
  return x.empty() && y.empty();
}

// An element costs what its largest unboxed constructor needs, plus the tag.
static_assert(sizeof(Inline) <= 32 && sizeof(Block) <= 32);

bool operator==(const Inline& a, const Inline& b) {
  return a.node() == b.node();
}

bool operator==(const Cite& a, const Cite& b) {
  return a.citations == b.citations && a.content == b.content;
}
bool operator==(const Note& a, const Note& b) {
  return a.content == b.content;
}
bool operator==(const BlockQuote& a, const BlockQuote& b) {
  return a.content == b.content;
}
bool operator==(const OrderedList& a, const OrderedList& b) {
  return a.numbering == b.numbering && a.items == b.items;
}
bool operator==(const BulletList& a, const BulletList& b) {
  return a.items == b.items;
}
bool operator==(const DefinitionEntry& a, const DefinitionEntry& b) {
  return a.term == b.term && a.definitions == b.definitions;
}
bool operator==(const Table& a, const Table& b) {
  // Widths compare bit for bit so that NaN widths equal themselves.
  if (a.widths.size() != b.widths.size()) return false;
  // The sizes are equal here, so i is valid in both. Comparing bits also makes 0.0 and -0.0
  // differ.
  for (std::size_t i = 0; i < a.widths.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a.widths[i]) != std::bit_cast<std::uint64_t>(b.widths[i]))
      return false;
  return a.caption == b.caption && a.alignments == b.alignments && a.head == b.head &&
         a.rows == b.rows;
}
bool operator==(const Div& a, const Div& b) {
  return a.attributes == b.attributes && a.content == b.content;
}
bool operator==(const MetaMap& a, const MetaMap& b) {
  return a.entries == b.entries;
}
bool operator==(const MetaList& a, const MetaList& b) {
  return a.items == b.items;
}

MetaMapping makeMetaMapping(std::vector<MetaEntry> entries) {
  // Stability keeps equal keys in input order, so the first one given survives: b=1, a=2, b=3
  // becomes a=2, b=1.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MetaEntry& a, const MetaEntry& b) { return a.key < b.key; });
  // std::unique drops only adjacent duplicates, so it relies on the sort above.
  auto last = std::unique(entries.begin(), entries.end(),
                          [](const MetaEntry& a, const MetaEntry& b) { return a.key == b.key; });
  entries.erase(last, entries.end());
  return entries;
}

// The order must match the variant's alternatives: Space is alternative 10 and so is its name
// here. A reordering on one side alone would still compile.
const std::string_view kInlineNames[19] = {
    "Str",       "Emph", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps",
    "Quoted",    "Cite", "Code",   "Space",     "SoftBreak",   "LineBreak", "Math",
    "RawInline", "Link", "Image",  "Note",      "Span"};
const std::string_view kBlockNames[14] = {
    "Plain",       "Para",       "LineBlock",      "CodeBlock", "RawBlock",       "BlockQuote",
    "OrderedList", "BulletList", "DefinitionList", "Header",    "HorizontalRule", "Table",
    "Div",         "Null"};
const std::string_view kMetaValueNames[6] = {"MetaMap",    "MetaList",    "MetaBool",
                                             "MetaString", "MetaInlines", "MetaBlocks"};

}  // namespace kestavorni
