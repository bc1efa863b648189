/*
 * Checks how inline and block elements, citations and enumerations are read from JSON and written
 * back. Most cases take one path: text is parsed to a JsonValue, a reader turns that into an
 * element or a failure, and the result becomes a string again, either the rewritten JSON or an
 * "Error in <path>: ..." line, which is compared whole. The tables of canonical forms are tied to
 * declaration order, because a row's position is compared with the constructor index that was
 * read. The citation table is tied to reading order in the same way, since its tests address
 * members by position. No state passes between tests apart from constant strings and tables.
 */
#include <gtest/gtest.h>

#include "json_test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_json.hpp"
#include "document/element_json.hpp"
#include "document/tree.hpp"
#include "json/json_read.hpp"
#include "json/json_text.hpp"

namespace kestavorni {
namespace {

// One text stands for all the ways a tag can fail to match: a wrong JSON type, a wrong spelling,
// or a constructor that belongs to another type.
const std::string kNoMatch(kNoMatchMessage);
// Only the prefix. The reader appends the number in its own notation, not as it was typed: the
// input 1e19 is reported as 1.0e19.
const std::string kIntFailure = "Int is either floating or will cause over or underflow: ";

// Hands a writer over a fresh sink to the callback and returns the text collected, so each call
// starts from nothing.
template <class Write>
std::string written(Write&& write) {
  // Declared before the writer that refers to it. Locals are destroyed in reverse order, so the
  // sink outlives the writer.
  StringSink sink;
  JsonWriter writer(sink);
  write(writer);
  // The flush has to come before the text is taken. ASSERT_TRUE would not compile here because the
  // function returns a value, so a failed flush is recorded and the text is returned all the same.
  EXPECT_TRUE(writer.flush());
  return sink.text;
}

// This overload and the one for Block let the templates below write whatever their reader
// produced; the static type of the element picks the writer.
std::string json(const Inline& value) {
  return written([&](JsonWriter& writer) { inlineToJson(value, writer); });
}
std::string json(const Block& value) {
  return written([&](JsonWriter& writer) { blockToJson(value, writer); });
}

using testing::parse;

// Spells out the failure format by hand instead of calling formatReadFailure, so that the format
// itself is under test. For example, bad("$.c[0]", "m") gives "Error in $.c[0]: m".
std::string bad(std::string_view path, std::string_view message) {
  return "Error in " + std::string(path) + ": " + std::string(message);
}

// Reads the text with `reader` at "$" and writes what it read, or gives the failure text.
template <class Reader>
std::string outcome(std::string_view text, Reader&& reader) {
  // Parsed anew on each call, so nothing a reader does to the value can reach another case.
  JsonValue value = parse(text);
  auto read = reader(value);
  // Success and failure both come back as a plain string, which is why one expected column in the
  // case tables can hold either.
  if (!read) return formatReadFailure(read.failure());
  return json(*read);
}

// The same, with the value standing at "$.x[3]".
template <class Reader>
std::string nestedOutcome(std::string_view text, Reader&& reader) {
  JsonValue value = parse(text);
  // The steps alone make the path: no object with an "x" member is built, and the text is the
  // element itself. The outer step gives ".x" and the inner one "[3]". The index is a std::size_t,
  // which sets it apart from a member name.
  auto read = readAtStep(
      "x", [&](JsonValue& x) { return readAtStep(std::size_t{3}, reader, x); }, value);
  if (!read) return formatReadFailure(read.failure());
  return json(*read);
}

// Rewrites JSON text through the generic value writer, which writes members in member order.
std::string inMemberOrder(std::string_view text) {
  // The result does not depend on the order in the input: {"c":1,"t":2} comes back as
  // {"t":2,"c":1}. Text already in member order therefore comes back unchanged, and the tests use
  // that as their check.
  return writeJsonText(parse(text));
}

// Lets zeros be compared with their sign. With == on doubles, -0.0 and 0.0 are equal.
std::uint64_t bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// ---- Every constructor in its compact form ----

struct Canonical {
  // Views a string literal, so it stays valid for the whole run.
  std::string_view name;
  std::string text;  // exactly as written
};

// Row i must be the constructor whose index is i, so a new constructor needs its row at the same
// position as in the declaration. Each text must also be what the writer produces, byte for byte;
// this is why the citation in the Cite row lists citationSuffix first.
const std::vector<Canonical>& inlineForms() {
  static const std::vector<Canonical> forms = {
      {"Str", R"({"t":"Str","c":"a b"})"},
      {"Emph", R"({"t":"Emph","c":[{"t":"Str","c":"x"}]})"},
      {"Strong", R"({"t":"Strong","c":[]})"},
      {"Strikeout", R"({"t":"Strikeout","c":[{"t":"Space"}]})"},
      {"Superscript", R"({"t":"Superscript","c":[{"t":"Str","c":"2"}]})"},
      {"Subscript", R"({"t":"Subscript","c":[]})"},
      {"SmallCaps", R"({"t":"SmallCaps","c":[{"t":"Str","c":"A"}]})"},
      {"Quoted", R"({"t":"Quoted","c":[{"t":"DoubleQuote"},[{"t":"Str","c":"q"}]]})"},
      {"Cite", R"({"t":"Cite","c":[[{"citationSuffix":[{"t":"Space"}],"citationNoteNum":1,)"
               R"("citationMode":{"t":"NormalCitation"},"citationPrefix":[],"citationId":"k",)"
               R"("citationHash":2}],[{"t":"Str","c":"@k"}]]})"},
      {"Code", R"({"t":"Code","c":[["id",["c"],[["k","v"]]],"x"]})"},
      {"Space", R"({"t":"Space"})"},
      {"SoftBreak", R"({"t":"SoftBreak"})"},
      {"LineBreak", R"({"t":"LineBreak"})"},
      {"Math", R"({"t":"Math","c":[{"t":"InlineMath"},"x^2"]})"},
      {"RawInline", R"({"t":"RawInline","c":["html","<b>"]})"},
      {"Link", R"({"t":"Link","c":[["",[],[]],[{"t":"Str","c":"l"}],["u","t"]]})"},
      {"Image", R"({"t":"Image","c":[["",[],[]],[],["i.png",""]]})"},
      {"Note", R"({"t":"Note","c":[{"t":"Para","c":[]}]})"},
      {"Span", R"({"t":"Span","c":[["s",[],[]],[{"t":"Str","c":"x"}]]})"},
  };
  return forms;
}

// The same rule of position holds here. Numbers must be spelled as the writer spells them: the
// width 0.5 survives the round trip, while 2.50 would come back as 2.5 and fail the comparison.
// Several rows contain empty lists on purpose, such as the first item of the BulletList, because
// an empty list must be kept and not dropped.
const std::vector<Canonical>& blockForms() {
  static const std::vector<Canonical> forms = {
      {"Plain", R"({"t":"Plain","c":[{"t":"Str","c":"p"}]})"},
      {"Para", R"({"t":"Para","c":[]})"},
      {"LineBlock", R"({"t":"LineBlock","c":[[{"t":"Str","c":"l"}],[]]})"},
      {"CodeBlock", R"({"t":"CodeBlock","c":[["",["haskell"],[]],"main"]})"},
      {"RawBlock", R"({"t":"RawBlock","c":["latex","\\relax"]})"},
      {"BlockQuote", R"({"t":"BlockQuote","c":[{"t":"Null"}]})"},
      {"OrderedList", R"({"t":"OrderedList","c":[[3,{"t":"Decimal"},{"t":"Period"}],)"
                      R"([[{"t":"Plain","c":[]}],[]]]})"},
      {"BulletList", R"({"t":"BulletList","c":[[],[{"t":"HorizontalRule"}]]})"},
      {"DefinitionList",
       R"({"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[{"t":"Plain","c":[]}]]]]})"},
      {"Header", R"({"t":"Header","c":[1,["h",[],[]],[{"t":"Str","c":"H"}]]})"},
      {"HorizontalRule", R"({"t":"HorizontalRule"})"},
      {"Table",
       R"({"t":"Table","c":[[],[{"t":"AlignDefault"}],[0.5],[[]],[[[{"t":"Plain","c":[]}]]]]})"},
      {"Div", R"({"t":"Div","c":[["d",["c"],[]],[]]})"},
      {"Null", R"({"t":"Null"})"},
  };
  return forms;
}

// Element appears in no parameter that could deduce it, so callers name it. N is deduced from the
// array of names, which is taken by reference because an array passed by value would decay to a
// pointer and lose its length.
template <class Element, class Reader, std::size_t N>
void expectCanonicalForms(const std::vector<Canonical>& forms, Reader&& reader,
                          const std::string_view (&names)[N]) {
  // Must stop the function: the loop below indexes the forms up to N, and a shorter table would be
  // read past its end.
  ASSERT_EQ(forms.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    const Canonical& form = forms[i];
    // Catches a row in the wrong place before the index check does, and names both constructors in
    // the message.
    EXPECT_EQ(form.name, names[i]) << "the table follows declaration order";
    JsonValue value = parse(form.text);
    Expected<Element> read = reader(value);
    // Leaves the function on failure, because the lines below dereference the result.
    ASSERT_TRUE(read) << form.name << ": " << formatReadFailure(read.failure());
    // Shows that the tag selected the right alternative and not merely one of the same shape.
    // Strong is the third row, so it must read as index 2.
    EXPECT_EQ(read->index(), i) << form.name << " read as constructor " << read->index();
    EXPECT_EQ(json(*read), form.text);
    // The member order written by hand is the member order of the names.
    EXPECT_EQ(inMemberOrder(form.text), form.text);
  }
}

TEST(InlineJson, ReadsAndWritesEveryConstructorInItsCompactForm) {
  expectCanonicalForms<Inline>(inlineForms(), inlineFromJson, kInlineNames);
}

TEST(BlockJson, ReadsAndWritesEveryConstructorInItsCompactForm) {
  expectCanonicalForms<Block>(blockForms(), blockFromJson, kBlockNames);
}

// Trees built in code rather than read: the writer alone decides the form.
TEST(ElementJson, WritesFieldlessAsTagOnlyOneFieldAsItselfAndMoreAsAnArray) {
  // JSON has no notation for NaN or the infinities. The table case below expects null for all
  // three, so the written text no longer tells them apart.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {json(Inline(Space{})), R"({"t":"Space"})"},
      {json(Inline(SoftBreak{})), R"({"t":"SoftBreak"})"},
      {json(Inline(LineBreak{})), R"({"t":"LineBreak"})"},
      {json(Block(HorizontalRule{})), R"({"t":"HorizontalRule"})"},
      {json(Block(Null{})), R"({"t":"Null"})"},
      {json(Inline(Str{"a\"b\\c\n\x01"})), R"({"t":"Str","c":"a\"b\\c\n\u0001"})"},
      {json(Inline(Str{""})), R"({"t":"Str","c":""})"},
      {json(Block(Para{})), R"({"t":"Para","c":[]})"},
      {json(Inline(Note{})), R"({"t":"Note","c":[]})"},
      {json(Block(Header{7, Attributes{"i", {"a", ""}, {{"k", "v"}, {"k", "w"}}}, {}})),
       R"({"t":"Header","c":[7,["i",["a",""],[["k","v"],["k","w"]]],[]]})"},
      {json(Block(Header{-9223372036854775807 - 1, {}, {}})),
       R"({"t":"Header","c":[-9223372036854775808,["",[],[]],[]]})"},
      {json(Inline(RawInline{Format("HTML"), "<b>"})), R"({"t":"RawInline","c":["HTML","<b>"]})"},
      {json(Inline(Quoted{QuoteType::SingleQuote, {}})),
       R"({"t":"Quoted","c":[{"t":"SingleQuote"},[]]})"},
      {json(Inline(Math{MathType::DisplayMath, "x"})),
       R"({"t":"Math","c":[{"t":"DisplayMath"},"x"]})"},
      {json(Block(OrderedList{
           ListNumbering{-5, ListNumberStyle::Example, ListNumberDelim::TwoParens}, {{}}})),
       R"({"t":"OrderedList","c":[[-5,{"t":"Example"},{"t":"TwoParens"}],[[]]]})"},
      {json(Block(
           Table{{}, {Alignment::AlignCenter}, {nan, 0.5, 2.5, 1e20, 0.05, inf, -inf}, {}, {}})),
       R"({"t":"Table","c":[[],[{"t":"AlignCenter"}],)"
       R"([null,0.5,2.5,100000000000000000000,5.0e-2,null,null],[],[]]})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

TEST(CitationJson, WritesItsMembersInMemberOrder) {
  // Designated initializers have to follow declaration order, which begins with citationId. The
  // expected text begins with citationSuffix, so the written order cannot be the declared one.
  Citation citation{.citationId = "id",
                    .citationPrefix = {Inline(Str{"pre"})},
                    .citationSuffix = {Inline(Space{})},
                    .citationMode = CitationMode::AuthorInText,
                    .citationNoteNum = -4,
                    .citationHash = 9223372036854775807};
  // Called directly, since a citation is neither an Inline nor a Block and has no json overload.
  std::string text = written([&](JsonWriter& writer) { citationToJson(citation, writer); });
  EXPECT_EQ(text, R"({"citationSuffix":[{"t":"Space"}],"citationNoteNum":-4,)"
                  R"("citationMode":{"t":"AuthorInText"},"citationPrefix":[{"t":"Str","c":"pre"}],)"
                  R"("citationId":"id","citationHash":9223372036854775807})");
  EXPECT_EQ(inMemberOrder(text), text);
  // Shows that the helper really reorders. If it only echoed its input, the check above would pass
  // for any order.
  EXPECT_EQ(inMemberOrder(R"({"c":1,"t":2})"), R"({"t":2,"c":1})");
}

// ---- Reading a tagged object ----

struct ReadCase {
  std::string input;
  std::string expected;  // what is written back, or the failure text
};

TEST(TaggedJson, ReadsInlinesStepByStep) {
  const std::string at = "$.x[3]";
  // The groups follow the order of the reader's decisions. {"t":"str"} has no "c" either, yet it
  // is reported as no match, so the tag is judged before "c" is looked for. A missing key is
  // reported at the object itself, $.x[3], whereas a bad value under "c" is reported one step
  // down, at $.x[3].c.
  const std::vector<ReadCase> cases = {
      // (1) No object at all.
      {"[]", bad(at, kNoMatch)},
      {R"("Str")", bad(at, kNoMatch)},
      {"null", bad(at, kNoMatch)},
      {"7", bad(at, kNoMatch)},
      {"true", bad(at, kNoMatch)},
      // (2) No "t".
      {"{}", bad(at, R"(key "t" not present)")},
      {R"({"c":"a"})", bad(at, R"(key "t" not present)")},
      {R"({"T":"Str","c":"a"})", bad(at, R"(key "t" not present)")},
      // (3) "t" is compared as a JSON value with each name.
      {R"({"t":"str","c":"a"})", bad(at, kNoMatch)},
      {R"({"t":"STR","c":"a"})", bad(at, kNoMatch)},
      {R"({"t":"Str ","c":"a"})", bad(at, kNoMatch)},
      {R"({"t":"","c":"a"})", bad(at, kNoMatch)},
      {R"({"t":1,"c":"a"})", bad(at, kNoMatch)},
      {R"({"t":null,"c":"a"})", bad(at, kNoMatch)},
      {R"({"t":true})", bad(at, kNoMatch)},
      {R"({"t":["Str"],"c":"a"})", bad(at, kNoMatch)},
      {R"({"t":{"Str":"a"}})", bad(at, kNoMatch)},
      {R"({"t":"Para","c":[]})", bad(at, kNoMatch)},
      {R"({"t":"MetaString","c":"a"})", bad(at, kNoMatch)},
      {R"({"t":"AlignLeft"})", bad(at, kNoMatch)},
      {R"({"t":"str"})", bad(at, kNoMatch)},
      // (4) A constructor without fields never looks at "c".
      {R"({"t":"Space"})", R"({"t":"Space"})"},
      {R"({"t":"Space","c":null})", R"({"t":"Space"})"},
      {R"({"t":"Space","c":42})", R"({"t":"Space"})"},
      {R"({"t":"Space","c":{}})", R"({"t":"Space"})"},
      {R"({"c":"x","t":"SoftBreak"})", R"({"t":"SoftBreak"})"},
      {R"({"t":"LineBreak","c":[1]})", R"({"t":"LineBreak"})"},
      // (5) Otherwise "c" must be there, and is read one step down.
      {R"({"t":"Str"})", bad(at, R"(key "c" not present)")},
      {R"({"t":"Emph"})", bad(at, R"(key "c" not present)")},
      {R"({"t":"Str","C":"a"})", bad(at, R"(key "c" not present)")},
      {R"({"t":"Str","c":null})", bad(at + ".c", "expected String, encountered Null")},
      {R"({"t":"Emph","c":"a"})", bad(at + ".c", "expected [a], encountered String")},
      // (6) Other members count for nothing.
      {R"({"t":"Str","c":"a","d":[1],"x":{}})", R"({"t":"Str","c":"a"})"},
      {R"({"c":"a","t":"Str"})", R"({"t":"Str","c":"a"})"},
  };
  // The input is streamed into the message because many rows share one expected text, and the
  // comparison alone would not say which row failed.
  for (const ReadCase& c : cases)
    EXPECT_EQ(nestedOutcome(c.input, inlineFromJson), c.expected) << c.input;
}

TEST(TaggedJson, ReadsBlocksStepByStep) {
  const std::string at = "$.x[3]";
  // A shorter run of the same steps for the block reader. "Str" is a valid tag for an inline but
  // is no match here, just as "Para" is none in the inline table.
  const std::vector<ReadCase> cases = {
      {R"("Para")", bad(at, kNoMatch)},
      {R"({"c":[]})", bad(at, R"(key "t" not present)")},
      {R"({"t":"Str","c":"a"})", bad(at, kNoMatch)},
      {R"({"t":"para","c":[]})", bad(at, kNoMatch)},
      {R"({"t":"HorizontalRule","c":"x"})", R"({"t":"HorizontalRule"})"},
      {R"({"t":"Null","c":[1,2]})", R"({"t":"Null"})"},
      {R"({"t":"Para"})", bad(at, R"(key "c" not present)")},
      {R"({"t":"Table"})", bad(at, R"(key "c" not present)")},
      {R"({"t":"Para","c":{}})", bad(at + ".c", "expected [a], encountered Object")},
      {R"({"t":"Para","c":null})", bad(at + ".c", "expected [a], encountered Null")},
      {R"({"x":0,"c":[],"t":"Para"})", R"({"t":"Para","c":[]})"},
  };
  for (const ReadCase& c : cases)
    EXPECT_EQ(nestedOutcome(c.input, blockFromJson), c.expected) << c.input;
}

// Each field is read at its own step, and the first failing one is reported.
TEST(ElementJson, ReportsAFaultyFieldAtItsPath) {
  // A constructor with one field has its value directly at $.c; with more fields, each has an
  // index below it. A wrong tuple length is reported at the array, a wrong entry at its own index.
  // In $.c[0][2][1][1], the steps are the attributes, their key-value list, the second pair and
  // its value. The Image row with 1, 5 and false in it has a fault in each field, and the leftmost
  // is reported.
  const std::vector<ReadCase> inlineCases = {
      {R"({"t":"Str","c":["a"]})", bad("$.c", "expected String, encountered Array")},
      {R"({"t":"Emph","c":[{"t":"Str","c":"a"},{"t":"Str"}]})",
       bad("$.c[1]", R"(key "c" not present)")},
      {R"({"t":"Quoted","c":[{"t":"Single"},[]]})", bad("$.c[0]", kNoMatch)},
      {R"({"t":"Quoted","c":[{"t":"SingleQuote"}]})",
       bad("$.c", "cannot unpack array of length 1 into a tuple of length 2")},
      {R"({"t":"Quoted","c":{}})", bad("$.c", "expected (a, b), encountered Object")},
      {R"({"t":"Cite","c":[[],"x"]})", bad("$.c[1]", "expected [a], encountered String")},
      {R"({"t":"Cite","c":[{},[]]})", bad("$.c[0]", "expected [a], encountered Object")},
      {R"({"t":"Code","c":[{},"x"]})", bad("$.c[0]", "expected (a, b, c), encountered Object")},
      {R"({"t":"Code","c":[["",[]],"x"]})",
       bad("$.c[0]", "cannot unpack array of length 2 into a tuple of length 3")},
      {R"({"t":"Code","c":[[null,[],[]],"x"]})",
       bad("$.c[0][0]", "expected String, encountered Null")},
      {R"({"t":"Code","c":[["",{},[]],"x"]})",
       bad("$.c[0][1]", "expected [a], encountered Object")},
      {R"({"t":"Code","c":[["",[],[["k"]]],"x"]})",
       bad("$.c[0][2][0]", "cannot unpack array of length 1 into a tuple of length 2")},
      {R"({"t":"Code","c":[["",[],[["k","v"],["k",1]]],"x"]})",
       bad("$.c[0][2][1][1]", "expected String, encountered Number")},
      {R"({"t":"Code","c":[["",[],[]],5]})", bad("$.c[1]", "expected String, encountered Number")},
      {R"({"t":"Math","c":[{"t":"displaymath"},"x"]})", bad("$.c[0]", kNoMatch)},
      {R"({"t":"Math","c":[{"t":"InlineMath"},null]})",
       bad("$.c[1]", "expected String, encountered Null")},
      {R"({"t":"RawInline","c":[5,"x"]})", bad("$.c[0]", "expected String, encountered Number")},
      {R"({"t":"Link","c":[["",[],[]],[]]})",
       bad("$.c", "cannot unpack array of length 2 into a tuple of length 3")},
      {R"({"t":"Link","c":[["",[],[]],[],["u"]]})",
       bad("$.c[2]", "cannot unpack array of length 1 into a tuple of length 2")},
      {R"({"t":"Image","c":[["",[],[]],[],["u",false]]})",
       bad("$.c[2][1]", "expected String, encountered Boolean")},
      {R"({"t":"Image","c":[["",["a",1],[]],[5],["u",false]]})",
       bad("$.c[0][1][1]", "expected String, encountered Number")},
      {R"({"t":"Note","c":{}})", bad("$.c", "expected [a], encountered Object")},
      {R"({"t":"Note","c":[{"t":"Str","c":"x"}]})", bad("$.c[0]", kNoMatch)},
      {R"({"t":"Span","c":[["",[],[]],[{"t":"Para","c":[]}]]})", bad("$.c[1][0]", kNoMatch)},
  };
  for (const ReadCase& c : inlineCases)
    EXPECT_EQ(outcome(c.input, inlineFromJson), c.expected) << c.input;

  // Rows worth tracing: 1e19 is whole but above the 64-bit maximum of about 9.22e18, and gets the
  // same message as the fraction 1.5. "Period" is a delimiter name, so it is no match in the place
  // of the style. The widths [null,"x"] fail at index 1, which means that the null at index 0 was
  // accepted. In $.c[4][0][1], the steps are the table's rows, the first row and its second cell.
  const std::vector<ReadCase> blockCases = {
      {R"({"t":"Plain","c":[{"t":"Plain","c":[]}]})", bad("$.c[0]", kNoMatch)},
      {R"({"t":"LineBlock","c":["x"]})", bad("$.c[0]", "expected [a], encountered String")},
      {R"({"t":"LineBlock","c":[[],[{"t":"Str","c":1}]]})",
       bad("$.c[1][0].c", "expected String, encountered Number")},
      {R"({"t":"CodeBlock","c":[["",[],[]]]})",
       bad("$.c", "cannot unpack array of length 1 into a tuple of length 2")},
      {R"({"t":"RawBlock","c":["html",["x"]]})",
       bad("$.c[1]", "expected String, encountered Array")},
      {R"({"t":"BlockQuote","c":[{"t":"Null"},{}]})", bad("$.c[1]", R"(key "t" not present)")},
      {R"({"t":"OrderedList","c":[["1",{"t":"Decimal"},{"t":"Period"}],[]]})",
       bad("$.c[0][0]", "expected Int, encountered String")},
      {R"({"t":"OrderedList","c":[[1e19,{"t":"Decimal"},{"t":"Period"}],[]]})",
       bad("$.c[0][0]", kIntFailure + "1.0e19")},
      {R"({"t":"OrderedList","c":[[1,{"t":"Period"},{"t":"Period"}],[]]})",
       bad("$.c[0][1]", kNoMatch)},
      {R"({"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Decimal"}],[]]})",
       bad("$.c[0][2]", kNoMatch)},
      {R"({"t":"OrderedList","c":[[1,{"t":"Decimal"}],[]]})",
       bad("$.c[0]", "cannot unpack array of length 2 into a tuple of length 3")},
      {R"({"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[],{}]]})",
       bad("$.c[1][1]", "expected [a], encountered Object")},
      {R"({"t":"BulletList","c":[[],[{"t":"Null"},5]]})", bad("$.c[1][1]", kNoMatch)},
      {R"({"t":"DefinitionList","c":[{}]})", bad("$.c[0]", "expected (a, b), encountered Object")},
      {R"({"t":"DefinitionList","c":[[[],[[],{"t":"Null"}]]]})",
       bad("$.c[0][1][1]", "expected [a], encountered Object")},
      {R"({"t":"Header","c":[1.5,["",[],[]],[]]})", bad("$.c[0]", kIntFailure + "1.5")},
      {R"({"t":"Header","c":[1,["",[],[]]]})",
       bad("$.c", "cannot unpack array of length 2 into a tuple of length 3")},
      {R"({"t":"Header","c":[1,["",[],[]],[{"t":"Null"}]]})", bad("$.c[2][0]", kNoMatch)},
      {R"({"t":"Table","c":[[],[],[],[]]})",
       bad("$.c", "cannot unpack array of length 4 into a tuple of length 5")},
      {R"({"t":"Table","c":[[{"t":"Null"}],[],[],[],[]]})", bad("$.c[0][0]", kNoMatch)},
      {R"({"t":"Table","c":[[],[{"t":"AlignCentre"}],[],[],[]]})", bad("$.c[1][0]", kNoMatch)},
      {R"({"t":"Table","c":[[],[],[null,"x"],[],[]]})",
       bad("$.c[2][1]", "expected Double, encountered String")},
      {R"({"t":"Table","c":[[],[],[],[{}],[]]})",
       bad("$.c[3][0]", "expected [a], encountered Object")},
      {R"({"t":"Table","c":[[],[],[],[],[{}]]})",
       bad("$.c[4][0]", "expected [a], encountered Object")},
      {R"({"t":"Table","c":[[],[],[],[],[[[{"t":"Null"}],5]]]})",
       bad("$.c[4][0][1]", "expected [a], encountered Number")},
      {R"({"t":"Div","c":[["",[],[]],{}]})", bad("$.c[1]", "expected [a], encountered Object")},
  };
  for (const ReadCase& c : blockCases)
    EXPECT_EQ(outcome(c.input, blockFromJson), c.expected) << c.input;
}

// The counterpart of outcome for a whole document, so paths start at the document and run through
// blocks[0].
std::string documentOutcome(std::string_view text) {
  JsonValue value = parse(text);
  auto read = pandocFromJson(value);
  if (!read) return formatReadFailure(read.failure());
  return written([&](JsonWriter& writer) { pandocToJson(*read, writer); });
}

// The fragment is pasted in as it is, so the caller supplies the commas between inlines. The
// paragraph is the only block, which puts inline i at $.blocks[0].c[i].
std::string documentWithPara(std::string_view inlines) {
  return R"({"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[{"t":"Para","c":[)" +
         std::string(inlines) + "]}]}";
}

TEST(ElementJson, GivesTheWorkedExamplesExactly) {
  // The faulty 7 sits in the second inline, c[1]; below its "c" come the attributes [0], their
  // classes [1] and the first class [0].
  EXPECT_EQ(documentOutcome(
                documentWithPara(R"({"t":"Str","c":"a"},{"t":"Code","c":[["",[7],[]],"x"]})")),
            "Error in $.blocks[0].c[1].c[0][1][0]: expected String, encountered Number");
  // A missing member has no place of its own, so the path ends at the citation: the first inline,
  // its citation list, the first entry.
  EXPECT_EQ(documentOutcome(documentWithPara(
                R"({"t":"Cite","c":[[{"citationId":"k","citationPrefix":[],"citationSuffix":[],)"
                R"("citationMode":{"t":"NormalCitation"},"citationNoteNum":0}],[]]})")),
            R"(Error in $.blocks[0].c[0].c[0][0]: key "citationHash" not present)");
  // The Code content holds the attributes but no text, one entry where two are needed, so the
  // array itself is named.
  EXPECT_EQ(
      documentOutcome(documentWithPara(R"({"t":"Str","c":"a"},{"t":"Code","c":[["",[],[]]]})")),
      "Error in $.blocks[0].c[1].c: cannot unpack array of length 1 into a tuple of length 2");
}

// ---- Citations ----

struct CitationMember {
  std::string name;
  // This and the wrong value are JSON text, pasted unquoted after the member name; a string value
  // therefore carries its own quotes.
  std::string good;
  std::string wrong;
  std::string message;  // for the wrong value
};

// The tests also address rows by number: 0 is citationId, 3 is citationMode and 5 is citationHash.
// Moving a row means changing those numbers too.
const std::vector<CitationMember>& citationMembers() {
  // In the order in which they are read.
  static const std::vector<CitationMember> members = {
      {"citationId", R"("k")", "1", "expected String, encountered Number"},
      {"citationPrefix", "[]", R"("p")", "expected [a], encountered String"},
      {"citationSuffix", R"([{"t":"Space"}])", "{}", "expected [a], encountered Object"},
      {"citationMode", R"({"t":"SuppressAuthor"})", R"({"t":"suppressAuthor"})", kNoMatch},
      {"citationNoteNum", "2", "1.5", kIntFailure + "1.5"},
      {"citationHash", "-3", R"("7")", "expected Int, encountered String"},
  };
  return members;
}

// A Cite holding one citation whose members are written last first; `value(i)` gives member i's
// value, or "" to leave it out.
template <class Value>
std::string citeWith(Value&& value) {
  // Writing the members in reverse sets the order in the text against the order of reading. A
  // reader that followed the text would meet the later faults first and fail the tests below.
  const auto& members = citationMembers();
  std::string object = "{";
  // The test compares before it decrements, so the body sees 5 down to 0 and the unsigned index is
  // not used after it wraps.
  for (std::size_t i = members.size(); i-- > 0;) {
    std::string v = value(i);
    // No JSON value has empty text, so "" is free to mean that the member is left out.
    if (v.empty()) continue;
    // Asks whether anything follows the opening brace, not whether this is the first turn. With
    // citationHash left out, citationNoteNum comes first and must get no comma.
    if (object.size() > 1) object += ",";
    object += "\"" + members[i].name + "\":" + v;
  }
  object += "}";
  return R"({"t":"Cite","c":[[)" + object + "],[]]}";
}

TEST(CitationJson, ReadsMembersInOrderAndReportsTheFirstFault) {
  const auto& members = citationMembers();
  // The first 0 is the citation list, the first of the two Cite fields; the second 0 is its single
  // citation.
  const std::string at = "$.c[0][0]";
  // With all members good the text is accepted in reverse order, and it is written back in member
  // order.
  EXPECT_EQ(outcome(citeWith([&](std::size_t i) { return members[i].good; }), inlineFromJson),
            R"({"t":"Cite","c":[[{"citationSuffix":[{"t":"Space"}],"citationNoteNum":2,)"
            R"("citationMode":{"t":"SuppressAuthor"},"citationPrefix":[],"citationId":"k",)"
            R"("citationHash":-3}],[]]})");
  // For k = 4, members 0 to 3 are good while citationNoteNum and citationHash are both wrong, and
  // the report must name citationNoteNum. This pins the reading order one member at a time.
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Member k is wrong and so is every later one: member k is reported.
    std::string wrong =
        citeWith([&](std::size_t i) { return i < k ? members[i].good : members[i].wrong; });
    // A wrong value is reported below the member's name, while an absent member, checked next, is
    // reported at the citation itself.
    EXPECT_EQ(outcome(wrong, inlineFromJson), bad(at + "." + members[k].name, members[k].message))
        << wrong;
    // Member k is absent and every later one is wrong: the absence is reported.
    std::string absent = citeWith([&](std::size_t i) {
      return i < k ? members[i].good : i == k ? std::string() : members[i].wrong;
    });
    EXPECT_EQ(outcome(absent, inlineFromJson),
              bad(at, "key \"" + members[k].name + "\" not present"))
        << absent;
  }
  // citationId a number, citationHash absent.
  std::string both = citeWith([&](std::size_t i) {
    // A wrong first member together with an absent last one: the wrong value wins, so the members
    // are not all checked for presence before the first value is read.
    return i == 0 ? members[0].wrong : i == 5 ? std::string() : members[i].good;
  });
  EXPECT_EQ(outcome(both, inlineFromJson), bad(at + ".citationId", members[0].message));
}

TEST(CitationJson, ReadsEveryMode) {
  for (std::string_view mode : {"AuthorInText", "SuppressAuthor", "NormalCitation"}) {
    std::string text = citeWith([&](std::size_t i) {
      // Only member 3, the mode, is replaced; the rest keep their good values, so a failure can
      // come only from the mode.
      return i == 3 ? R"({"t":")" + std::string(mode) + R"("})" : citationMembers()[i].good;
    });
    std::string result = outcome(text, inlineFromJson);
    // Looks for the mode alone, as the full text of a written citation is already compared in the
    // test above.
    EXPECT_NE(result.find(R"("citationMode":{"t":")" + std::string(mode) + R"("})"),
              std::string::npos)
        << result;
  }
}

// ---- Numbers in elements ----

TEST(ElementJson, ReadsHeaderLevelsAndListStartsAsInts) {
  // What counts is the numeric value, not the spelling: 2.0 is read as 2 and 1e1 as 10, and both
  // are written as plain integers. The level has no lower bound at 1, so 0 and -3 pass.
  // 9223372036854775808 is one above the 64-bit maximum and fails.
  const std::vector<ReadCase> cases = {
      {R"({"t":"Header","c":[0,["",[],[]],[]]})", R"({"t":"Header","c":[0,["",[],[]],[]]})"},
      {R"({"t":"Header","c":[-3,["",[],[]],[]]})", R"({"t":"Header","c":[-3,["",[],[]],[]]})"},
      {R"({"t":"Header","c":[2.0,["",[],[]],[]]})", R"({"t":"Header","c":[2,["",[],[]],[]]})"},
      {R"({"t":"Header","c":[1e1,["",[],[]],[]]})", R"({"t":"Header","c":[10,["",[],[]],[]]})"},
      {R"({"t":"Header","c":[1.5,["",[],[]],[]]})", bad("$.c[0]", kIntFailure + "1.5")},
      {R"({"t":"Header","c":[null,["",[],[]],[]]})",
       bad("$.c[0]", "expected Int, encountered Null")},
      {R"({"t":"OrderedList","c":[[-5,{"t":"Example"},{"t":"OneParen"}],[]]})",
       R"({"t":"OrderedList","c":[[-5,{"t":"Example"},{"t":"OneParen"}],[]]})"},
      {R"({"t":"OrderedList","c":[[9223372036854775808,{"t":"Example"},{"t":"OneParen"}],[]]})",
       bad("$.c[0][0]", kIntFailure + "9.223372036854775808e18")},
  };
  for (const ReadCase& c : cases)
    EXPECT_EQ(outcome(c.input, blockFromJson), c.expected) << c.input;
}

TEST(ElementJson, ReadsTableWidthsAsDoublesAndWritesThemBack) {
  JsonValue value =
      parse(R"({"t":"Table","c":[[],[],[null,0.5,2.50,1e20,0.05,-0.0,1e400],[],[]]})");
  auto read = blockFromJson(value);
  ASSERT_TRUE(read) << formatReadFailure(read.failure());
  // Gives a pointer that is null when the block holds another constructor, hence the assertion
  // before it is used.
  const Table* table = read->get<Table>();
  ASSERT_NE(table, nullptr);
  // Guards the indexing below, which runs up to widths[6].
  ASSERT_EQ(table->widths.size(), 7u);
  // NaN is unequal to itself, so EXPECT_EQ could not check this entry.
  EXPECT_TRUE(std::isnan(table->widths[0]));
  EXPECT_EQ(table->widths[1], 0.5);
  EXPECT_EQ(table->widths[2], 2.5);
  EXPECT_EQ(table->widths[3], 1e20);
  EXPECT_EQ(table->widths[4], 0.05);
  // The input is -0.0 but the sign is not kept. The bits are compared because == would accept
  // either zero.
  EXPECT_EQ(bits(table->widths[5]), bits(0.0));
  // 1e400 is beyond the largest double, about 1.8e308, and is read as infinity instead of being
  // refused.
  EXPECT_EQ(table->widths[6], std::numeric_limits<double>::infinity());
  // The round trip keeps most values but not all spellings or meanings: the infinity read from
  // 1e400 goes out as null, and a null is read as NaN.
  EXPECT_EQ(
      json(*read),
      R"({"t":"Table","c":[[],[],[null,0.5,2.5,100000000000000000000,5.0e-2,0,null],[],[]]})");
}

// ---- Enumerations ----

template <class Enum>
void expectEnumeration(const std::vector<std::string_view>& names) {
  // The caller's list is written by hand, so it is an independent record of names and order. A
  // renamed or moved enumerator fails at the assertion below, before the loop relies on the
  // positions.
  auto declared = enumNames<Enum>();
  ASSERT_EQ(std::vector<std::string_view>(declared.begin(), declared.end()), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i]);
    // Both texts must give the same value: the second adds a "c" and an "x" that have to be
    // ignored, and does not put "t" first.
    for (const std::string& text :
         {R"({"t":")" + name + R"("})", R"({"c":42,"t":")" + name + R"(","x":null})"}) {
      JsonValue value = parse(text);
      auto read = enumFromJson<Enum>(value);
      ASSERT_TRUE(read) << text << ": " << formatReadFailure(read.failure());
      // Takes for granted that the enumerators count up from 0 without gaps; the cast from i in
      // the write check below relies on the same thing.
      EXPECT_EQ(static_cast<std::size_t>(*read), i) << text;
    }
    std::string text =
        written([&](JsonWriter& writer) { enumToJson(static_cast<Enum>(i), writer); });
    EXPECT_EQ(text, R"({"t":")" + name + R"("})");

    std::string lower = name;
    // Plain letter arithmetic that holds only for a first letter from A to Z, which all the names
    // passed below have: "Period" becomes "period".
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    // Three near misses: the bare name without an object, the name with a small first letter, and
    // the name wrapped in an array. All must be refused with the same message.
    for (const std::string& wrong :
         {R"(")" + name + R"(")", R"({"t":")" + lower + R"("})", R"({"t":[")" + name + R"("]})"}) {
      JsonValue value = parse(wrong);
      // Read below a step, so that the failure shows the caller's path, $.c, and not just "$".
      auto read = readAtStep("c", enumFromJson<Enum>, value);
      ASSERT_FALSE(read) << wrong;
      EXPECT_EQ(formatReadFailure(read.failure()), bad("$.c", kNoMatch)) << wrong;
    }
  }
  // A missing tag is a different failure from an unknown one and has its own message. It is read
  // without a step here, so the path is "$".
  JsonValue empty = parse("{}");
  auto read = enumFromJson<Enum>(empty);
  ASSERT_FALSE(read);
  EXPECT_EQ(formatReadFailure(read.failure()), bad("$", R"(key "t" not present)"));
}

// The lists are in declaration order, and a new enumerator has to be added at its place in them.
TEST(EnumJson, ReadsAndWritesEveryValueByItsDeclaredName) {
  expectEnumeration<Alignment>({"AlignLeft", "AlignRight", "AlignCenter", "AlignDefault"});
  expectEnumeration<ListNumberStyle>({"DefaultStyle", "Example", "Decimal", "LowerRoman",
                                      "UpperRoman", "LowerAlpha", "UpperAlpha"});
  expectEnumeration<ListNumberDelim>({"DefaultDelim", "Period", "OneParen", "TwoParens"});
  expectEnumeration<QuoteType>({"SingleQuote", "DoubleQuote"});
  expectEnumeration<MathType>({"DisplayMath", "InlineMath"});
  expectEnumeration<CitationMode>({"AuthorInText", "SuppressAuthor", "NormalCitation"});
}

TEST(EnumJson, NamesOfOneEnumerationAreNoMatchForAnother) {
  // "Period" is a valid ListNumberDelim, so the refusal comes from the enumeration asked for and
  // not from the spelling.
  JsonValue value = parse(R"({"t":"Period"})");
  auto read = enumFromJson<Alignment>(value);
  ASSERT_FALSE(read);
  EXPECT_EQ(formatReadFailure(read.failure()), bad("$", kNoMatch));
}

}  // namespace
}  // namespace kestavorni
