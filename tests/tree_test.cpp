/*
 * Checks the value semantics the document tree rests on: how formats, boxes, tables and metadata
 * mappings compare and copy, and how elements hand out their fields. Inline and Block are
 * variants, and larger constructors such as Link, Code and Table sit in a Box inside them, which
 * get<T>() looks through. Copies must be independent at each level, since a shared box would let a
 * change to one tree show in another. The constructor tests depend on one fixed order shared by
 * the variant indexes, the name tables and the two lists of sample elements built here.
 */
#include "document/tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tree_fixture.hpp"

namespace kestavorni {
namespace {

using testing::blocks;
using testing::inlines;

TEST(Format, EqualityIgnoresLetterCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"html", "html", true},
      {"HTML", "html", true},
      {"Html", "html", true},
      {"hTmL", "html", true},
      {"LaTeX", "latex", true},
      {"", "", true},
      {"html ", "html", false},
      {" html", "html", false},
      {"html5", "html", false},
      {"xhtml", "html", false},
      {"htm", "html", false},
      {"", "html", false},
      {"latex", "html", false},
      {"htmm", "html", false},
      // Letters beyond ASCII, by their simple lower-case mapping.
      {"ΣΑ", "σα", true},
      {"ÉCRIT", "écrit", true},
      {"ДОК", "док", true},
      {"\U00010400", "\U00010428", true},  // Deseret, outside the BMP
      {"\u212A", "k", true},               // KELVIN SIGN lowers to ASCII k
      {"\u0130", "i", true},               // İ lowers to i alone in the simple mapping
      // A mapping, not a folding: nothing expands and final sigma stays itself.
      {"ß", "ss", false},
      {"ẞ", "ß", true},
      {"ς", "σ", false},
      {"ς", "Σ", false},
      {"é", "e", false},
      {"e\u0301", "é", false},  // no normalisation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    // Both orders and the negated operator are tried, because a comparison that lowered only one
    // side would pass for "HTML" against "html" and fail the other way round.
    EXPECT_EQ(Format(c.a) == Format(c.b), c.equal);
    EXPECT_EQ(Format(c.b) == Format(c.a), c.equal);
    EXPECT_EQ(Format(c.a) != Format(c.b), !c.equal);
  }
}

TEST(Format, KeepsItsTextAsGiven) {
  // Equality cannot tell "HTML" from "html", so the spelling is checked through text(), which
  // compares plain strings.
  EXPECT_EQ(Format("HTML").text(), "HTML");
  EXPECT_EQ((RawInline{Format("HTML"), "x"}.format.text()), "HTML");
}

TEST(Box, CopiesAreDeep) {
  Box<Link> original(Link{testing::richAttributes(), inlines(Str{"text"}), {"-url", "title"}});
  Box<Link> copy(original);
  // &* yields the address of the boxed object, so this shows two separate objects, while the next
  // check shows equal contents.
  EXPECT_NE(&*copy, &*original);
  EXPECT_TRUE(copy == original);
  copy->target.url = "changed";
  copy->content.push_back(Space{});
  EXPECT_EQ(original->target.url, "-url");
  EXPECT_EQ(original->content.size(), 1u);
  EXPECT_FALSE(copy == original);

  Box<Link> assigned(Link{});
  // The target already holds a default Link, so this exercises copy assignment over an existing
  // value rather than copy construction.
  assigned = original;
  EXPECT_NE(&*assigned, &*original);
  assigned->attributes.identifier = "other";
  EXPECT_EQ(original->attributes.identifier, "ident");

  // Self-assignment must leave the value intact. An assignment that destroyed its own object
  // before copying from the source would lose "other" here.
  const Box<Link>& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned->attributes.identifier, "other");
}

TEST(Box, CopiedTreesShareNothing) {
  // Inlines and blocks holding boxes, copied as a whole document.
  const Pandoc original = testing::everyConstructor().document;
  // The changes below go through boxes in the copy. If a box were shared, the same change would
  // appear in the original, so the original is compared at the end with a freshly built fixture
  // and not merely with the altered copy.
  Pandoc copy = original;
  ASSERT_TRUE(copy == original);
  // The fixture's second top-level block has to be a Para: std::get throws for another
  // constructor, and at() throws if there are fewer than two blocks.
  auto& para = std::get<Para>(copy.blocks.at(1).node());
  for (Inline& item : para.content) {
    if (auto* link = std::get_if<Box<Link>>(&item.node())) (*link)->target.url += "#";
    if (auto* code = std::get_if<Box<Code>>(&item.node())) (*code)->code += "#";
  }
  for (Block& block : copy.blocks)
    if (auto* table = std::get_if<Box<Table>>(&block.node())) (*table)->widths.clear();
  EXPECT_FALSE(copy == original);
  EXPECT_TRUE(original == testing::everyConstructor().document);
}

// One inline of each constructor, in declaration order.
std::vector<Inline> oneOfEachInline() {
  // The position of each element must equal its variant index, because the helper below checks
  // index() against the position and uses the same number to look up names.
  std::vector<Inline> all;
  all.push_back(Str{"s"});
  all.push_back(Emph{});
  all.push_back(Strong{});
  all.push_back(Strikeout{});
  all.push_back(Superscript{});
  all.push_back(Subscript{});
  all.push_back(SmallCaps{});
  all.push_back(Quoted{QuoteType::DoubleQuote, {}});
  all.push_back(Cite{});
  all.push_back(Code{});
  all.push_back(Space{});
  all.push_back(SoftBreak{});
  all.push_back(LineBreak{});
  all.push_back(Math{MathType::InlineMath, "x"});
  all.push_back(RawInline{Format("html"), "<br>"});
  all.push_back(Link{{}, {}, {"-u", ""}});
  all.push_back(Image{{}, {}, {"-u", ""}});
  all.push_back(Note{});
  all.push_back(Span{});
  return all;
}

// The block counterpart of oneOfEachInline, bound by the same rule: a new constructor needs an
// entry here at its variant position and in the type list of the Block test.
std::vector<Block> oneOfEachBlock() {
  std::vector<Block> all;
  all.push_back(Plain{});
  all.push_back(Para{});
  all.push_back(LineBlock{});
  all.push_back(CodeBlock{});
  all.push_back(RawBlock{});
  all.push_back(BlockQuote{});
  all.push_back(OrderedList{});
  all.push_back(BulletList{});
  all.push_back(DefinitionList{});
  all.push_back(Header{1, {}, {}});
  all.push_back(HorizontalRule{});
  all.push_back(Table{});
  all.push_back(Div{});
  all.push_back(Null{});
  return all;
}

// For each constructor T (numbered as in the variant), get<T>() finds the fields of the one
// element built with T and nothing in any other.
template <class Element, class... T>
void expectGetFindsOnlyItsOwn(const std::vector<Element>& all, const std::string_view* names) {
  // A constructor missing from either the element list or the type list makes the two counts
  // differ and stops the helper before it pairs them up wrongly.
  ASSERT_EQ(all.size(), sizeof...(T));
  std::size_t constructor = 0;
  // The pointer argument only carries the type U into the lambda. It is null and is not
  // dereferenced; the fold expression calls the lambda once per T, in order, while constructor
  // counts along.
  auto check = [&]<class U>(U*) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(std::string(names[constructor]) + " asked of " + std::string(names[i]));
      ASSERT_EQ(all[i].index(), i);
      EXPECT_EQ(all[i].template get<U>() != nullptr, i == constructor);
      EXPECT_EQ(all[i].template is<U>(), i == constructor);
    }
    ++constructor;
  };
  (check(static_cast<T*>(nullptr)), ...);
}

TEST(Inline, GetIsNullForAnotherConstructor) {
  expectGetFindsOnlyItsOwn<Inline, Str, Emph, Strong, Strikeout, Superscript, Subscript, SmallCaps,
                           Quoted, Cite, Code, Space, SoftBreak, LineBreak, Math, RawInline, Link,
                           Image, Note, Span>(oneOfEachInline(), kInlineNames);
  // And what it finds is the inline's own fields.
  const Inline link = Link{{}, inlines(Str{"a"}), {"-b", ""}};
  // Link is stored as Box<Link>, yet callers ask for Link. The address check proves that get
  // returns the object inside the box and not a copy of it.
  EXPECT_EQ(link.get<Link>()->target.url, "-b");
  EXPECT_EQ(link.get<Link>(), &*std::get<Box<Link>>(link.node()));
}

TEST(Block, GetIsNullForAnotherConstructor) {
  expectGetFindsOnlyItsOwn<Block, Plain, Para, LineBlock, CodeBlock, RawBlock, BlockQuote,
                           OrderedList, BulletList, DefinitionList, Header, HorizontalRule, Table,
                           Div, Null>(oneOfEachBlock(), kBlockNames);
}

// Ordinary double comparison would give the opposite answer in the first two checks: NaN never
// equals itself, and 0.0 equals -0.0. Comparing bits makes a table with a NaN width equal to its
// copy, while a differing sign bit counts as a difference.
TEST(Table, WidthsCompareBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto table = [](std::vector<double> widths) {
    return Table{inlines(Str{"c"}), {}, std::move(widths), {}, {}};
  };
  EXPECT_TRUE(table({nan, 0.5}) == table({nan, 0.5}));
  EXPECT_FALSE(table({0.0}) == table({-0.0}));
  EXPECT_FALSE(table({nan}) == table({-nan}));
  EXPECT_FALSE(table({0.5}) == table({0.5, 0.5}));
  EXPECT_FALSE(table({}) == table({0.0}));
  EXPECT_TRUE(table({}) == table({}));
  // The other fields still count.
  Table other = table({0.5});
  // The empty braces append one row without cells, so the two tables differ in their number of
  // rows while caption and widths stay equal.
  other.rows.push_back({});
  EXPECT_FALSE(other == table({0.5}));
}

TEST(MakeMetaMapping, SortsByKeyAndKeepsTheFirstOfEqualKeys) {
  const MetaMapping mapping = makeMetaMapping({{"b", MetaString{"b1"}},
                                               {"a", MetaString{"a1"}},
                                               {"b", MetaString{"b2"}},
                                               {"", MetaBool{true}},
                                               {"B", MetaString{"B"}},
                                               {"a", MetaString{"a2"}},
                                               {"é", MetaString{"e"}},
                                               {"z", MetaString{"z"}}});
  // The order is by bytes: the empty key first, then "B" (0x42), "a" (0x61), "b", "z" (0x7A), and
  // "é", whose UTF-8 form starts with 0xC3. Of "b1" and "b2" the earlier one stays, which needs
  // duplicates to keep their input order until one is dropped.
  const MetaMapping expected = {{"", MetaBool{true}},    {"B", MetaString{"B"}},
                                {"a", MetaString{"a1"}}, {"b", MetaString{"b1"}},
                                {"z", MetaString{"z"}},  {"é", MetaString{"e"}}};
  EXPECT_TRUE(mapping == expected);
  EXPECT_TRUE(makeMetaMapping({}).empty());
}

}  // namespace
}  // namespace kestavorni
