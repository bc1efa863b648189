/*
 * Checks walkInlines by handing it small functions and comparing the tree that comes back with one
 * built by hand. Builders such as documentOf, paragraphOf and around make the trees, so an input
 * and its expected result can share one shape and differ only in the inline under test. The tests
 * ask which inlines the function is offered, how often and in what order, and whether its results
 * land where the originals stood. The fixture's census supplies the counts for the broad tests.
 * The two deep tests run on a large work stack and carry their findings out through a DeepOutcome.
 */
#include "filter/walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/work_stack.hpp"
#include "ruby/ruby_link.hpp"
#include "tree_fixture.hpp"

namespace kestavorni {
namespace {

using testing::blocks;
using testing::inlines;
using testing::json;
using testing::rubyLink;

// With this function a walk should change nothing, so a difference between input and output comes
// from the walk's own rebuilding.
Inline identity(Inline value) {
  return value;
}

Pandoc documentOf(Blocks body) {
  Pandoc document;
  document.blocks = std::move(body);
  return document;
}

Pandoc paragraphOf(Inlines content) {
  return documentOf(blocks(Para{std::move(content)}));
}

// Str texts as they are, other inlines by constructor name.
std::string label(const Inline& value) {
  // An order test can thus tell two Str apart by their text, while containers show up as names
  // such as "Emph". The name lookup relies on kInlineNames being in the same order as the
  // alternatives of Inline.
  if (const Str* str = value.get<Str>()) return str->text.str();
  return std::string(kInlineNames[value.index()]);
}

TEST(WalkInlines, FixtureHoldsEveryConstructor) {
  // The tests below that walk the fixture only mean something if it holds everything.
  const testing::TreeCensus census = testing::everyConstructor().census;
  // The position in the census is also the position in the name table, so a zero count is reported
  // with the name of the constructor that is absent.
  for (std::size_t i = 0; i < census.inlines.size(); ++i)
    EXPECT_GT(census.inlines[i], 0u) << kInlineNames[i];
  for (std::size_t i = 0; i < census.blocks.size(); ++i)
    EXPECT_GT(census.blocks[i], 0u) << kBlockNames[i];
  for (std::size_t i = 0; i < census.metaValues.size(); ++i)
    EXPECT_GT(census.metaValues[i], 0u) << kMetaValueNames[i];
  // Sorting puts equal texts side by side, which is where adjacent_find looks. Texts must be
  // unique because the next tests compare lists of them: with two Str "a", offering one twice and
  // skipping the other would go unnoticed.
  std::vector<Text> texts = census.strTexts;
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end()) << "Str texts repeat";
}

TEST(WalkInlines, IdentityGivesBackAnEqualTree) {
  const Pandoc original = testing::everyConstructor().document;
  Pandoc walked = walkInlines(identity, original);
  EXPECT_TRUE(walked == original) << "walked:   " << json(walked)
                                  << "\noriginal: " << json(original);
}

TEST(WalkInlines, OffersEveryInlineOfTheFixtureExactlyOnce) {
  testing::Fixture fixture = testing::everyConstructor();
  // One counter for each alternative of Inline, addressed by value.index(). The subscript is
  // unchecked, so the size has to cover the highest index, and the comparison below runs over
  // these 19 positions.
  std::array<std::size_t, 19> offered{};
  std::vector<Text> strTexts;
  Pandoc walked = walkInlines(
      [&](Inline value) {
        ++offered[value.index()];
        if (const Str* str = value.get<Str>()) strTexts.push_back(str->text.str());
        return value;
      },
      fixture.document);
  for (std::size_t i = 0; i < offered.size(); ++i)
    EXPECT_EQ(offered[i], fixture.census.inlines[i]) << kInlineNames[i];
  // Sorting both lists takes order out of the comparison: this test settles how often each Str is
  // offered, while OffersContentsBeforeTheirContainer settles when.
  std::sort(strTexts.begin(), strTexts.end());
  std::sort(fixture.census.strTexts.begin(), fixture.census.strTexts.end());
  EXPECT_EQ(strTexts, fixture.census.strTexts);
  EXPECT_TRUE(walked == fixture.document);
}

TEST(WalkInlines, DocumentsWithoutInlinesNeverCallTheFunction) {
  struct Case {
    const char* name;
    Pandoc document;
  };
  std::vector<Case> cases;
  cases.push_back({"empty metadata, no blocks", Pandoc{}});
  {
    // Containers appear here with empty inline lists, empty cells or only blocks inside. The code
    // block and the raw block hold text that looks like a link, but it is plain string data, so it
    // must not lead to a call either.
    Pandoc document = documentOf(blocks(
        Para{}, Plain{}, LineBlock{{{}, {}}}, CodeBlock{testing::richAttributes(), "[a](-b)"},
        RawBlock{Format("html"), "<a href=\"-b\">a</a>"}, BlockQuote{blocks(Null{})},
        OrderedList{{}, {{}, blocks(HorizontalRule{})}}, BulletList{{{}}},
        DefinitionList{{DefinitionEntry{{}, {{}}}}}, Header{1, {}, {}},
        Table{{}, {Alignment::AlignLeft}, {0.5}, {{}}, {{{}}, {}}}, Div{{}, blocks(Div{})}));
    std::vector<MetaValue> items;
    // Link-like text in a MetaString is no inline, and an empty MetaInlines offers nothing, so
    // neither may raise the call count.
    items.push_back(MetaString{"[a](-b)"});
    items.push_back(MetaInlines{});
    document.meta.entries =
        makeMetaMapping({{"bool", MetaBool{true}},
                         {"list", MetaList{std::move(items)}},
                         {"map", MetaMap{makeMetaMapping({{"blocks", MetaBlocks{}}})}}});
    cases.push_back({"blocks and metadata without inlines", std::move(document)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each case starts from zero.
    int calls = 0;
    Pandoc walked = walkInlines(
        [&](Inline value) {
          ++calls;
          return value;
        },
        c.document);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(walked == c.document);
  }
}

// ---- Ruby links wherever inlines can be ----

const std::string kRubyMarkup = "<ruby>base<rp>(</rp><rt>note</rt><rp>)</rp></ruby>";

// For the link used below, with text "note" and target "-base", this gives the markup in
// kRubyMarkup: the target without its hyphen becomes the base, and the link's text becomes the
// annotation.
Inline rubyHtml(Inline value) {
  return rewriteRubyLink(Format("html"), std::move(value));
}

// Neighbours that must come through untouched, one of them an Image shaped like a ruby link.
Inlines around(Inline value) {
  return inlines(Str{"before"}, Space{}, std::move(value), Space{},
                 Image{{}, inlines(Str{"image"}), {"-image", ""}});
}

Pandoc metadataOf(MetaValue value) {
  // The body paragraph holds an ordinary Str, so the inline under test sits in the metadata alone.
  // The entries on either side of "ruby" show that its neighbours survive the rebuilding of the
  // mapping.
  Pandoc document = paragraphOf(around(Str{"body"}));
  document.meta.entries = makeMetaMapping({{"a", MetaString{"-x"}},
                                           {"ruby", std::move(value)},
                                           {"z", MetaInlines{inlines(Str{"after"})}}});
  return document;
}

// The given prefix and suffix go into the second citation, after one with fixed contents, so a
// walk that handled just the first citation would fail.
Cite citeWith(Inlines prefix, Inlines suffix, Inlines content) {
  std::vector<Citation> citations;
  citations.push_back(
      Citation{"first", inlines(Str{"p"}), inlines(Str{"s"}), CitationMode::AuthorInText, 1, 0});
  citations.push_back(
      Citation{"second", std::move(prefix), std::move(suffix), CitationMode::NormalCitation, 2, 3});
  return Cite{std::move(citations), std::move(content)};
}

TEST(WalkInlines, RewritesARubyLinkInEveryPlace) {
  // build is called twice for each place, once with the ruby link and once with the raw HTML
  // expected for it. Both documents therefore agree everywhere else, and a failure points to the
  // inline or to damage around it.
  struct Place {
    const char* name;
    std::function<Pandoc(Inline)> build;
  };
  const std::vector<Place> places = {
      {"Plain", [](Inline x) { return documentOf(blocks(Plain{around(std::move(x))})); }},
      {"Para", [](Inline x) { return paragraphOf(around(std::move(x))); }},
      {"Header",
       [](Inline x) {
         return documentOf(blocks(Header{2, testing::richAttributes(), around(std::move(x))}));
       }},
      {"LineBlock line",
       [](Inline x) {
         // The line under test lies between a filled line and an empty one, so the walk has to go
         // past the first line and keep the empty one.
         return documentOf(blocks(LineBlock{{inlines(Str{"first"}), around(std::move(x)), {}}}));
       }},
      {"BlockQuote",
       [](Inline x) {
         return documentOf(
             blocks(BlockQuote{blocks(Para{inlines(Str{"first"})}, Para{around(std::move(x))})}));
       }},
      {"Div",
       [](Inline x) {
         return documentOf(blocks(Div{testing::richAttributes(),
                                      blocks(HorizontalRule{}, Plain{around(std::move(x))})}));
       }},
      {"OrderedList item",
       [](Inline x) {
         return documentOf(blocks(OrderedList{
             {3, ListNumberStyle::Decimal, ListNumberDelim::Period},
             {blocks(Plain{inlines(Str{"one"})}), blocks(Plain{around(std::move(x))})}}));
       }},
      {"BulletList item",
       [](Inline x) {
         // An empty item comes before the one under test and must stay in place; dropping it would
         // make the trees differ.
         return documentOf(blocks(BulletList{{blocks(Plain{inlines(Str{"one"})}),
                                              {},
                                              blocks(Null{}, Plain{around(std::move(x))})}}));
       }},
      {"DefinitionList term",
       [](Inline x) {
         // The second entry has a term but no definitions, so its term must be walked even though
         // nothing follows it.
         return documentOf(blocks(DefinitionList{
             {DefinitionEntry{inlines(Str{"term"}), {blocks(Plain{inlines(Str{"definition"})})}},
              DefinitionEntry{around(std::move(x)), {}}}}));
       }},
      {"DefinitionList definition",
       [](Inline x) {
         return documentOf(blocks(DefinitionList{{DefinitionEntry{
             inlines(Str{"term"}),
             {blocks(Plain{inlines(Str{"definition"})}), blocks(Para{around(std::move(x))})}}}}));
       }},
      {"Table caption",
       [](Inline x) {
         return documentOf(blocks(Table{around(std::move(x)),
                                        {Alignment::AlignLeft},
                                        {0.0},
                                        {blocks(Plain{inlines(Str{"head"})})},
                                        {{blocks(Plain{inlines(Str{"cell"})})}}}));
       }},
      {"Table head cell",
       [](Inline x) {
         // Two columns are declared, yet the row has one cell. The missing cell must not be filled
         // in.
         return documentOf(blocks(
             Table{inlines(Str{"caption"}),
                   {Alignment::AlignLeft, Alignment::AlignRight},
                   {0.0, 0.0},
                   {blocks(Plain{inlines(Str{"head"})}), blocks(Plain{around(std::move(x))})},
                   {{blocks(Plain{inlines(Str{"cell"})})}}}));
       }},
      {"Table cell of a later, longer row",
       [](Inline x) {
         // The table declares one column, but its rows have one, zero and three cells. The inline
         // sits in the third cell of the third row, so a walk that counted cells by the declared
         // columns would miss it.
         std::vector<std::vector<Cell>> rows;
         rows.push_back({blocks(Plain{inlines(Str{"r1"})})});
         rows.push_back({});
         rows.push_back(
             {{}, blocks(Plain{inlines(Str{"r3"})}), blocks(Plain{around(std::move(x))})});
         return documentOf(blocks(Table{inlines(Str{"caption"}),
                                        {Alignment::AlignDefault},
                                        {0.0},
                                        {blocks(Plain{inlines(Str{"head"})})},
                                        std::move(rows)}));
       }},
      {"Emph", [](Inline x) { return paragraphOf(inlines(Emph{around(std::move(x))})); }},
      {"Strong", [](Inline x) { return paragraphOf(inlines(Strong{around(std::move(x))})); }},
      {"Strikeout", [](Inline x) { return paragraphOf(inlines(Strikeout{around(std::move(x))})); }},
      {"Superscript",
       [](Inline x) { return paragraphOf(inlines(Superscript{around(std::move(x))})); }},
      {"Subscript", [](Inline x) { return paragraphOf(inlines(Subscript{around(std::move(x))})); }},
      {"SmallCaps", [](Inline x) { return paragraphOf(inlines(SmallCaps{around(std::move(x))})); }},
      {"Quoted",
       [](Inline x) {
         return paragraphOf(inlines(Quoted{QuoteType::DoubleQuote, around(std::move(x))}));
       }},
      {"Link",
       [](Inline x) {
         // The outer link's target has no leading hyphen, so it must remain a Link with its
         // attributes while the ruby link inside it is replaced.
         return paragraphOf(inlines(
             Link{testing::richAttributes(), around(std::move(x)), {"https://example.org/", ""}}));
       }},
      {"Image",
       [](Inline x) {
         // The target starts with a hyphen as a ruby link's does, but an Image must stay an Image;
         // just its contents change.
         return paragraphOf(inlines(Image{{}, around(std::move(x)), {"-picture.png", "-"}}));
       }},
      {"Span",
       [](Inline x) {
         return paragraphOf(inlines(Span{testing::richAttributes(), around(std::move(x))}));
       }},
      {"Cite prefix",
       [](Inline x) {
         return paragraphOf(
             inlines(citeWith(around(std::move(x)), inlines(Str{"s"}), inlines(Str{"c"}))));
       }},
      {"Cite suffix",
       [](Inline x) {
         return paragraphOf(
             inlines(citeWith(inlines(Str{"p"}), around(std::move(x)), inlines(Str{"c"}))));
       }},
      {"Cite content",
       [](Inline x) { return paragraphOf(inlines(citeWith({}, {}, around(std::move(x))))); }},
      {"Note",
       [](Inline x) {
         return paragraphOf(inlines(
             Str{"text"}, Note{blocks(Para{inlines(Str{"first"})}, Para{around(std::move(x))})}));
       }},
      {"MetaInlines", [](Inline x) { return metadataOf(MetaInlines{around(std::move(x))}); }},
      {"MetaBlocks",
       [](Inline x) {
         return metadataOf(MetaBlocks{blocks(HorizontalRule{}, Para{around(std::move(x))})});
       }},
      {"MetaMap in MetaMap",
       [](Inline x) {
         return metadataOf(MetaMap{makeMetaMapping(
             {{"outer", MetaMap{makeMetaMapping({{"a", MetaBool{false}},
                                                 {"inner", MetaInlines{around(std::move(x))}}})}},
              {"z", MetaString{"-z"}}})});
       }},
      {"MetaList in MetaMap in MetaList",
       [](Inline x) {
         // The inline lies below a list, a map and a second list, and finally in blocks, so the
         // walk has to recurse through both kinds of metadata container before it reaches ordinary
         // blocks.
         std::vector<MetaValue> inner;
         inner.push_back(MetaString{"-s"});
         inner.push_back(MetaBlocks{blocks(Plain{around(std::move(x))})});
         std::vector<MetaValue> outer;
         outer.push_back(MetaInlines{inlines(Str{"first"})});
         outer.push_back(MetaMap{makeMetaMapping({{"list", MetaList{std::move(inner)}}})});
         return metadataOf(MetaList{std::move(outer)});
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const Pandoc input =
        place.build(rubyLink("note", "-base", testing::richAttributes(), "a title"));
    const Pandoc expected = place.build(RawInline{Format("html"), kRubyMarkup});
    // A builder that ignored its argument would give two equal documents, and the comparison after
    // the walk would then prove nothing. The assertion ends the whole test, so later places are
    // not tried.
    ASSERT_FALSE(input == expected) << "the place does not hold the inline it is given";
    const Pandoc walked = walkInlines(rubyHtml, input);
    EXPECT_TRUE(walked == expected)
        << "walked:   " << json(walked) << "\nexpected: " << json(expected);
  }
}

TEST(WalkInlines, NestedRubyLinks) {
  // The inner link is rewritten first; the outer one then sees what became of it.
  const auto input = [] {
    // The inner link has text "a" and target "-b"; the outer one has target "-c" and the inner
    // link as its whole content.
    return Link{testing::richAttributes(), inlines(rubyLink("a", "-b")), {"-c", "outer"}};
  };
  const auto outerHolding = [](Inline rewritten) {
    return Link{testing::richAttributes(), inlines(std::move(rewritten)), {"-c", "outer"}};
  };
  struct Case {
    std::optional<Format> format;
    Inline expected;
  };
  // With no format nothing changes. For "plain" the inner link becomes Str "a", which leaves the
  // outer link with plain text as content, so it turns into Str "a" as well. For "html" and
  // "latex" the inner link becomes a RawInline, and the outer link around that stays a Link.
  const std::vector<Case> cases = {
      {std::nullopt, input()},
      {Format("plain"), Str{"a"}},
      {Format("docx"), Str{"a"}},
      {Format(""), Str{"a"}},
      {Format("html"),
       outerHolding(RawInline{Format("html"), "<ruby>b<rp>(</rp><rt>a</rt><rp>)</rp></ruby>"})},
      {Format("HTML"),
       outerHolding(RawInline{Format("HTML"), "<ruby>b<rp>(</rp><rt>a</rt><rp>)</rp></ruby>"})},
      {Format("latex"), outerHolding(RawInline{Format("latex"), "\\ruby{b}{a}"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? "format \"" + c.format->text() + "\"" : "no format");
    Pandoc walked =
        walkInlines([&](Inline value) { return rewriteRubyLink(c.format, std::move(value)); },
                    paragraphOf(inlines(input())));
    const Pandoc expected = paragraphOf(inlines(c.expected));
    EXPECT_TRUE(walked == expected);
    // Format equality ignores case; the JSON form shows the format as spelt.
    EXPECT_EQ(json(walked), json(expected));
  }
}

// ---- What the function sees ----

TEST(WalkInlines, WrappingEveryStrInEmphWrapsEachOnce) {
  std::size_t calls = 0;
  // Stops wrapping after far more calls than there are inlines, so that a walk that searched
  // its own results would fail here rather than recurse without end.
  const InlineFunction wrap = [&](Inline value) -> Inline {
    // The count goes up before the test, so it covers each inline offered and not just the Str.
    // Past the limit a Str comes back bare, which ends a runaway walk and leaves a tree and a
    // count that both miss what is expected.
    if (++calls > 10'000 || !value.is<Str>()) return value;
    return Emph{inlines(std::move(value))};
  };
  // The argument decides how a Str is made, so one description gives both the input with bare Str
  // and the expected tree with each wrapped in Emph. The Str are spread over a paragraph, a note,
  // a header and the metadata.
  auto document = [](auto str) {
    Pandoc built = documentOf(
        blocks(Para{inlines(str("a"), Space{}, Strong{inlines(str("b"), Emph{inlines(str("c"))})},
                            Note{blocks(Plain{inlines(str("d"))})})},
               Header{1, {}, inlines(Link{{}, inlines(str("e")), {"-f", ""}})}));
    built.meta.entries = makeMetaMapping({{"title", MetaInlines{inlines(str("t"))}}});
    return built;
  };
  const Pandoc input = document([](Text text) { return Inline(Str{std::move(text)}); });
  const Pandoc expected =
      document([](Text text) { return Inline(Emph{inlines(Str{std::move(text)})}); });
  EXPECT_TRUE(walkInlines(wrap, input) == expected);
  EXPECT_EQ(calls, 11u);  // six Str, and Space, Emph, Strong, Note, Link

  // wrap refers to this same counter, which still holds 11 from the walk above.
  calls = 0;
  const testing::Fixture fixture = testing::everyConstructor();
  walkInlines(wrap, fixture.document);
  EXPECT_EQ(calls, fixture.census.inlineTotal());
}

TEST(WalkInlines, OffersContentsBeforeTheirContainer) {
  struct Case {
    const char* name;
    Pandoc document;
    std::vector<std::string> offered;
  };
  std::vector<Case> cases;
  // Emph holds "a", a Strong around "b", and a Space. Strong is offered right after "b", but Emph
  // has to wait until the Space is done, and "c" follows last.
  cases.push_back(
      {"nested inline lists",
       paragraphOf(inlines(Emph{inlines(Str{"a"}, Strong{inlines(Str{"b"})}, Space{})}, Str{"c"})),
       {"a", "b", "Strong", "Space", "Emph", "c"}});
  cases.push_back({"links and images",
                   paragraphOf(inlines(Link{{},
                                            inlines(Image{{}, inlines(Str{"i"}), {"x", ""}},
                                                    Span{{}, inlines(Str{"s"})}),
                                            {"-y", ""}})),
                   {"i", "Image", "s", "Span", "Link"}});
  {
    // Each citation is finished before the next begins: p1 and s1, then p2, e, Emph and s2. The
    // Cite's own content, k, comes after both, and the Cite itself last.
    std::vector<Citation> citations;
    citations.push_back(
        Citation{"one", inlines(Str{"p1"}), inlines(Str{"s1"}), CitationMode::AuthorInText, 0, 0});
    citations.push_back(Citation{"two", inlines(Str{"p2"}, Emph{inlines(Str{"e"})}),
                                 inlines(Str{"s2"}), CitationMode::NormalCitation, 0, 0});
    cases.push_back({"a citation's prefix, then its suffix, then the Cite's content",
                     paragraphOf(inlines(Cite{std::move(citations), inlines(Str{"k"})})),
                     {"p1", "s1", "p2", "e", "Emph", "s2", "k", "Cite"}});
  }
  {
    // The Para, BlockQuote and Plain in the note are blocks, so they lead to no call and leave no
    // name in the list.
    Inline quoted = Quoted{QuoteType::SingleQuote, inlines(Str{"n2"})};
    Inline note = Note{
        blocks(Para{inlines(Str{"n1"})}, BlockQuote{blocks(Plain{inlines(std::move(quoted))})})};
    cases.push_back({"a note's blocks",
                     paragraphOf(inlines(std::move(note), Str{"after"})),
                     {"n1", "n2", "Quoted", "Note", "after"}});
  }
  // The second row starts with an empty cell, which offers nothing, so r2c2 follows r1c1 directly.
  cases.push_back(
      {"a table: caption, head cells, then the rows' cells",
       documentOf(blocks(Table{
           inlines(Str{"caption"}),
           {Alignment::AlignLeft, Alignment::AlignLeft},
           {0.0, 0.0},
           {blocks(Plain{inlines(Str{"h1"})}), blocks(Plain{inlines(Str{"h2"})})},
           {{blocks(Plain{inlines(Str{"r1c1"})})}, {{}, blocks(Plain{inlines(Str{"r2c2"})})}}})),
       {"caption", "h1", "h2", "r1c1", "r2c2"}});
  // Entries are taken one at a time: both definitions of the first term come before the second
  // term.
  cases.push_back(
      {"a definition list: term, then definitions",
       documentOf(blocks(DefinitionList{
           {DefinitionEntry{inlines(SmallCaps{inlines(Str{"t1"})}),
                            {blocks(Plain{inlines(Str{"d1"})}), blocks(Plain{inlines(Str{"d2"})})}},
            DefinitionEntry{inlines(Str{"t2"}), {blocks(Plain{inlines(Str{"d3"})})}}}})),
       {"t1", "SmallCaps", "d1", "d2", "t2", "d3"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> offered;
    walkInlines(
        [&](Inline value) {
          offered.push_back(label(value));
          return value;
        },
        c.document);
    EXPECT_EQ(offered, c.offered);
  }
}

TEST(WalkInlines, AContainerReceivesItsRebuiltContents) {
  std::vector<Inline> received;
  const Pandoc input = paragraphOf(inlines(Emph{inlines(Str{"a"}, Strong{inlines(Str{"b"})})},
                                           Note{blocks(Plain{inlines(Str{"c"})})}));
  const Pandoc walked = walkInlines(
      [&](Inline value) -> Inline {
        received.push_back(value);
        // The added mark tells old contents from new: a container that shows "b" was handed its
        // original contents, one that shows "b'" the rebuilt ones.
        if (const Str* str = value.get<Str>()) return Str{str->text.str() + "'"};
        return value;
      },
      input);
  // The Str are received unmarked, since the mark is added after they are recorded. Strong then
  // arrives holding "b'", and Emph holding both "a'" and that rebuilt Strong.
  const std::vector<Inline> expected = {
      Str{"a"},
      Str{"b"},
      Strong{inlines(Str{"b'"})},
      Emph{inlines(Str{"a'"}, Strong{inlines(Str{"b'"})})},
      Str{"c"},
      Note{blocks(Plain{inlines(Str{"c'"})})},
  };
  // The loop below indexes both vectors by the same position, so a difference in size has to stop
  // the test here.
  ASSERT_EQ(received.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(received[i] == expected[i]) << i << ": " << json(received[i]);
  EXPECT_TRUE(walked == paragraphOf(inlines(Emph{inlines(Str{"a'"}, Strong{inlines(Str{"b'"})})},
                                            Note{blocks(Plain{inlines(Str{"c'"})})})));
}

// ---- Deep documents ----
// Built iteratively, innermost first, and walked, compared and destroyed on the stack the
// program runs its work on: every stage recurses once per level.

constexpr std::size_t kEmphDepth = 100'000;
// A level here is a BlockQuote, a Para and a Note, so this depth nests 90,000 elements around the
// innermost paragraph.
constexpr std::size_t kNoteDepth = 30'000;

// A depth of 2 gives Para [Emph [Emph [Str "core"]]], and a depth of 0 leaves the Str directly in
// the paragraph.
Pandoc nestedEmph(std::size_t depth) {
  Inline current = Str{"core"};
  for (std::size_t i = 0; i < depth; ++i) {
    Inlines content;
    // Moving hands over the tree built so far; a copy would duplicate all of it at each level.
    // current is assigned again on the next line, before anything reads it.
    content.push_back(std::move(current));
    current = Emph{std::move(content)};
  }
  return paragraphOf(inlines(std::move(current)));
}

// BlockQuote [Para [Note [BlockQuote [Para [Note [ ... Para [Str "core"] ... ]]]]]]
Pandoc nestedNotes(std::size_t depth) {
  // A depth of 1 gives BlockQuote [Para [Note [Para [Str "core"]]]]. The innermost paragraph
  // stands in no quote, and this is how the descent in the test knows where to end.
  Blocks current = blocks(Para{inlines(Str{"core"})});
  for (std::size_t i = 0; i < depth; ++i) {
    Blocks quote = blocks(Para{inlines(Note{std::move(current)})});
    current = blocks(BlockQuote{std::move(quote)});
  }
  return documentOf(std::move(current));
}

// Filled in by the work on the big stack and checked after that has returned. The starting values
// are those of a failure, so a descent that stops early cannot pass.
struct DeepOutcome {
  std::size_t calls = 0;
  std::size_t depth = 0;
  std::string core;
  bool identityEqual = false;
};

// Renames the innermost Str so that reaching it shows in the result.
InlineFunction countingRenamer(std::size_t& calls) {
  // The counter is held by reference and must outlive the returned function; the callers pass a
  // field of their DeepOutcome.
  return [&calls](Inline value) -> Inline {
    ++calls;
    if (const Str* str = value.get<Str>()) return Str{str->text.str() + " reached"};
    return value;
  };
}

TEST(WalkInlines, HundredThousandNestedEmph) {
  DeepOutcome outcome;
  // walked and the trees compared below are local to this lambda, so their recursive destruction
  // also happens on the large stack. Only small results leave through outcome.
  const int status = platform::runWithStack(platform::kWorkStackBytes, [&](std::size_t) {
    Pandoc walked = walkInlines(countingRenamer(outcome.calls), nestedEmph(kEmphDepth));
    const Para* para = walked.blocks.at(0).get<Para>();
    if (para == nullptr || para->content.size() != 1) return 1;
    const Inline* current = &para->content.front();
    // A loop follows the single child down, so the check itself needs no stack per level. If a
    // level has more or fewer children, the loop stops with current still at an Emph, and core
    // stays empty.
    while (const Emph* emph = current->get<Emph>()) {
      if (emph->content.size() != 1) break;
      current = &emph->content.front();
      ++outcome.depth;
    }
    if (const Str* str = current->get<Str>()) outcome.core = str->text;
    // The tree is built three times in this test, twice on this line, so the walked document and
    // the one it is compared with share no state.
    outcome.identityEqual = walkInlines(identity, nestedEmph(kEmphDepth)) == nestedEmph(kEmphDepth);
    return 0;
  });
  ASSERT_EQ(status, 0);
  // One call for each Emph and one for the Str at the centre.
  EXPECT_EQ(outcome.calls, kEmphDepth + 1);
  EXPECT_EQ(outcome.depth, kEmphDepth);
  EXPECT_EQ(outcome.core, "core reached");
  EXPECT_TRUE(outcome.identityEqual);
}

TEST(WalkInlines, ThirtyThousandNestedNotesInBlockQuotes) {
  DeepOutcome outcome;
  const int status = platform::runWithStack(platform::kWorkStackBytes, [&](std::size_t) {
    Pandoc walked = walkInlines(countingRenamer(outcome.calls), nestedNotes(kNoteDepth));
    const Block* current = &walked.blocks.at(0);
    // Each round goes through a quote, its paragraph and its note to the block inside. depth is
    // raised at the end, so it counts complete levels; a mismatch on the way breaks out before
    // that.
    while (const BlockQuote* quote = current->get<BlockQuote>()) {
      if (quote->content.size() != 1) break;
      const Para* para = quote->content.front().get<Para>();
      if (para == nullptr || para->content.size() != 1) break;
      const Note* note = para->content.front().get<Note>();
      if (note == nullptr || note->content.size() != 1) break;
      current = &note->content.front();
      ++outcome.depth;
    }
    // After a full descent current is the innermost paragraph. After an early break it is still a
    // BlockQuote, so this yields null and core stays empty.
    const Para* innermost = current->get<Para>();
    if (innermost != nullptr && innermost->content.size() == 1)
      if (const Str* str = innermost->content.front().get<Str>()) outcome.core = str->text;
    outcome.identityEqual =
        walkInlines(identity, nestedNotes(kNoteDepth)) == nestedNotes(kNoteDepth);
    return 0;
  });
  ASSERT_EQ(status, 0);
  // The notes and the Str are the only inlines; the quotes and paragraphs are blocks and add no
  // calls.
  EXPECT_EQ(outcome.calls, kNoteDepth + 1);
  EXPECT_EQ(outcome.depth, kNoteDepth);
  EXPECT_EQ(outcome.core, "core reached");
  EXPECT_TRUE(outcome.identityEqual);
}

}  // namespace
}  // namespace kestavorni
