// Test helpers for the document tree: small builders, a readable form of trees for failure
// messages, and a document that holds every constructor of every type, built together with a
// census of what was put in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "document/document_json.hpp"
#include "document/element_json.hpp"
#include "document/tree.hpp"
#include "json/json_text.hpp"

namespace kestavorni::testing {

// Builds a list by moving the items in (an initializer list would copy every subtree).
template <class... Items>
Inlines inlines(Items&&... items) {
  Inlines list;
  list.reserve(sizeof...(items));
  (list.push_back(Inline(std::forward<Items>(items))), ...);
  return list;
}
template <class... Items>
Blocks blocks(Items&&... items) {
  Blocks list;
  list.reserve(sizeof...(items));
  (list.push_back(Block(std::forward<Items>(items))), ...);
  return list;
}

// A link that the ruby rule looks at: one Str as its text.
inline Inline rubyLink(Text annotation, Text url, Attributes attributes = {}, Text title = "") {
  return Link{std::move(attributes), inlines(Str{std::move(annotation)}),
              LinkTarget{std::move(url), std::move(title)}};
}

// Identifier, classes and key-value pairs, with an empty class, an empty pair and repeated keys.
inline Attributes richAttributes() {
  return Attributes{
      "ident", {"first", "", "second"}, {{"k", "1"}, {"", ""}, {"k", "2"}, {"k", "1"}}};
}

// ---- Readable trees for failure messages (pandoc's JSON form) ----

template <class Write>
std::string jsonOf(Write&& write) {
  StringSink sink;
  JsonWriter writer(sink);
  write(writer);
  writer.flush();
  return sink.text;
}
inline std::string json(const Inline& value) {
  return jsonOf([&](JsonWriter& writer) { inlineToJson(value, writer); });
}
inline std::string json(const Inlines& value) {
  return jsonOf([&](JsonWriter& writer) { inlinesToJson(value, writer); });
}
inline std::string json(const Pandoc& value) {
  return jsonOf([&](JsonWriter& writer) { pandocToJson(value, writer); });
}

// ---- The document with every constructor ----

// What a fixture was built from, counted as it was built.
struct TreeCensus {
  std::array<std::size_t, 19> inlines{};  // by Inline constructor index
  std::array<std::size_t, 14> blocks{};   // by Block constructor index
  std::array<std::size_t, 6> metaValues{};
  std::vector<Text> strTexts;  // every Str's text, in no particular order; all distinct
  std::size_t inlineTotal() const {
    std::size_t total = 0;
    for (std::size_t count : inlines)
      total += count;
    return total;
  }
};

struct Fixture {
  Pandoc document;
  TreeCensus census;
};

// Every value goes through one of in(), bl() or meta() exactly once, which keeps the census
// true; every Str text is new, so a Str offered twice or never shows.
class FixtureBuilder {
 public:
  Fixture build() {
    Pandoc document;
    document.meta.entries = metadata();
    document.blocks = body();
    return Fixture{std::move(document), std::move(census_)};
  }

 private:
  Inline in(Inline value) {
    ++census_.inlines[value.index()];
    if (const Str* str = value.get<Str>()) census_.strTexts.push_back(str->text.str());
    return value;
  }
  Block bl(Block value) {
    ++census_.blocks[value.index()];
    return value;
  }
  MetaValue meta(MetaValue value) {
    ++census_.metaValues[value.node.index()];
    return value;
  }
  Inline str(Text text) { return in(Str{std::move(text)}); }
  Inlines one(Text text) { return inlines(str(std::move(text))); }
  Block plain(Text text) { return bl(Plain{one(std::move(text))}); }

  // Every inline constructor, most of them twice: filled and empty.
  Inlines everyInline() {
    return inlines(
        str("text"), str(""), str("ルビ \"quoted\" \\ [a](-b)"), in(Emph{one("emph")}), in(Emph{}),
        in(Strong{inlines(str("strong"), in(Space{}))}), in(Strikeout{one("strikeout")}),
        in(Superscript{one("superscript")}), in(Subscript{one("subscript")}),
        in(SmallCaps{one("small caps")}), in(Quoted{QuoteType::SingleQuote, one("single")}),
        in(Quoted{QuoteType::DoubleQuote, {}}),
        in(Cite{
            {Citation{"first", one("prefix 1"), one("suffix 1"), CitationMode::AuthorInText, 1, 2},
             Citation{"", {}, {}, CitationMode::SuppressAuthor, 0, 0},
             Citation{"third",
                      inlines(str("prefix 3"), in(Space{})),
                      {},
                      CitationMode::NormalCitation,
                      -7,
                      std::numeric_limits<std::int64_t>::max()}},
            one("[@first]")}),
        in(Cite{}), in(Code{richAttributes(), "[a](-b) *code*"}), in(Code{{}, ""}), in(Space{}),
        in(SoftBreak{}), in(LineBreak{}), in(Math{MathType::DisplayMath, "[a](-b)"}),
        in(Math{MathType::InlineMath, ""}), in(RawInline{Format("html"), "<a href=\"-b\">a</a>"}),
        in(RawInline{Format(""), ""}),
        in(Link{richAttributes(), one("link"), {"https://example.org/", "title"}}),
        in(Link{{}, {}, {"", ""}}), in(Image{{}, one("image shaped like a ruby link"), {"-b", ""}}),
        in(Image{richAttributes(), {}, {"", "title"}}),
        in(Note{blocks(bl(Para{one("note")}), bl(Null{}))}), in(Note{}),
        in(Span{richAttributes(), one("span")}), in(Span{}));
  }

  Blocks body() {
    Blocks list = blocks(
        bl(Plain{inlines(str("plain"), in(SoftBreak{}))}), bl(Para{everyInline()}), bl(Para{}),
        bl(LineBlock{{one("line 1"), {}, inlines(str("line 3"), in(LineBreak{}))}}),
        bl(LineBlock{}), bl(CodeBlock{richAttributes(), "[a](-b)\n"}), bl(CodeBlock{{}, ""}),
        bl(RawBlock{Format("latex"), "\\ruby{b}{a}"}), bl(RawBlock{Format(""), ""}),
        bl(BlockQuote{blocks(bl(Para{one("quoted")}), bl(BlockQuote{}))}),
        bl(BulletList{{blocks(plain("bullet 1")), {}, blocks(plain("bullet 3"), bl(Null{}))}}),
        bl(BulletList{}),
        bl(DefinitionList{
            {DefinitionEntry{
                 one("term"),
                 {blocks(bl(Para{one("definition 1")})), {}, blocks(plain("definition 3"))}},
             DefinitionEntry{{}, {}}}}),
        bl(DefinitionList{}), bl(Header{1, richAttributes(), one("heading")}),
        bl(Header{6, {}, {}}), bl(HorizontalRule{}), bl(table()), bl(Table{}),
        bl(Div{richAttributes(), blocks(bl(Para{one("div")}), bl(Div{}))}), bl(Null{}));
    // Every numbering style and delimiter, with starts beyond the usual.
    const std::int64_t starts[] = {1,
                                   0,
                                   -3,
                                   std::numeric_limits<std::int64_t>::max(),
                                   7,
                                   2,
                                   std::numeric_limits<std::int64_t>::min()};
    for (int style = 0; style < 7; ++style) {
      ListNumbering numbering{starts[style], static_cast<ListNumberStyle>(style),
                              static_cast<ListNumberDelim>(style % 4)};
      std::vector<Blocks> items;
      if (style == 0) items.push_back({});
      items.push_back(blocks(plain("item " + std::to_string(style))));
      list.push_back(bl(OrderedList{numbering, std::move(items)}));
    }
    list.push_back(bl(OrderedList{{}, {}}));
    return list;
  }

  // Every alignment, ragged rows, an empty cell, and widths that only compare bit for bit.
  Table table() {
    auto cell = [this](Text text) { return blocks(plain(std::move(text))); };
    std::vector<std::vector<Cell>> rows;
    rows.push_back({cell("r1c1"), cell("r1c2"), {}, cell("r1c4")});
    rows.push_back({cell("r2c1")});
    rows.push_back({});
    rows.push_back({cell("r4c1"), cell("r4c2"), cell("r4c3"), cell("r4c4"),
                    blocks(bl(Para{one("r4c5")}), bl(Null{}))});
    return Table{one("caption"),
                 {Alignment::AlignLeft, Alignment::AlignRight, Alignment::AlignCenter,
                  Alignment::AlignDefault},
                 {0.25, std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0},
                 {cell("head 1"), {}, blocks(bl(Para{one("head 3")})), cell("head 4")},
                 std::move(rows)};
  }

  MetaMapping metadata() {
    std::vector<MetaEntry> entries;
    entries.push_back({"string", meta(MetaString{"[a](-b)"})});
    entries.push_back({"", meta(MetaString{""})});
    entries.push_back({"true", meta(MetaBool{true})});
    entries.push_back({"false", meta(MetaBool{false})});
    entries.push_back({"inlines", meta(MetaInlines{inlines(str("meta inlines"), in(Space{}),
                                                           in(Emph{one("meta emph")}))})});
    entries.push_back({"no inlines", meta(MetaInlines{})});
    entries.push_back(
        {"blocks", meta(MetaBlocks{blocks(bl(Para{one("meta blocks")}), bl(HorizontalRule{}))})});
    entries.push_back({"no blocks", meta(MetaBlocks{})});
    std::vector<MetaValue> inner;
    inner.push_back(meta(MetaInlines{one("list in list")}));
    std::vector<MetaValue> items;
    items.push_back(meta(MetaString{"item"}));
    items.push_back(meta(MetaList{std::move(inner)}));
    items.push_back(
        meta(MetaMap{makeMetaMapping({{"in list", meta(MetaBlocks{blocks(plain("map in list"))})},
                                      {"b", meta(MetaBool{false})}})}));
    items.push_back(meta(MetaList{}));
    entries.push_back({"list", meta(MetaList{std::move(items)})});
    entries.push_back(
        {"map",
         meta(MetaMap{makeMetaMapping(
             {{"inner",
               meta(MetaMap{makeMetaMapping({{"leaf", meta(MetaInlines{one("map in map")})}})})},
              {"empty", meta(MetaMap{})}})})});
    return makeMetaMapping(std::move(entries));
  }

  TreeCensus census_;
};

inline Fixture everyConstructor() {
  return FixtureBuilder().build();
}

}  // namespace kestavorni::testing
