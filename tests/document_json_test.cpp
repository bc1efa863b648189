/*
 * Checks how a Pandoc document is read from JSON and written back, down to exact bytes and exact
 * failure texts. The table tests pair an input with one expected text: converted parses the input,
 * turns the value into a document and writes it again, or gives the failure text of the stage that
 * stopped, so success and failure share one comparison. The metadata tests rest on member order,
 * which comes from key hashes and decides how keys are written. The last tests read a fixture
 * file, walk its tree with a Census to show that it covers the constructors, and compare its
 * output with a stored file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document_json.hpp"
#include "document/element_json.hpp"
#include "document/tree.hpp"
#include "json/json_read.hpp"
#include "json/json_text.hpp"

namespace kestavorni {
namespace {

const std::string kNoMatch(kNoMatchMessage);
// Also the expected output for accepted inputs with empty metadata and blocks. The version in it
// is the writer's own: a document read with [1,17] is still written with [1,17,5,4].
const std::string kSmallest = R"({"blocks":[],"pandoc-api-version":[1,17,5,4],"meta":{}})";

// Runs the callback on a writer over a string and returns what arrived there, which is complete
// only after the flush. The flush is checked with EXPECT because ASSERT can only stand in
// functions returning void.
template <class Write>
std::string written(Write&& write, std::size_t bufferSize = 64 * 1024) {
  StringSink sink;
  JsonWriter writer(sink, bufferSize);
  write(writer);
  EXPECT_TRUE(writer.flush());
  return sink.text;
}

std::string json(const Pandoc& document, std::size_t bufferSize = 64 * 1024) {
  return written([&](JsonWriter& writer) { pandocToJson(document, writer); }, bufferSize);
}

// Builds the form formatReadFailure gives: for the path $.meta and the message x it is "Error in
// $.meta: x". The path starts at $, the root value.
std::string bad(std::string_view path, std::string_view message) {
  return "Error in " + std::string(path) + ": " + std::string(message);
}

// The document read from the text and written again, or the failure text.
std::string converted(std::string_view text) {
  ParseResult parsed = parseJsonText(text);
  // The prefix keeps a parse failure apart from a conversion failure, whose text begins with
  // "Error in", so a typo in a test's JSON cannot pass for an expected refusal.
  if (const auto* failure = std::get_if<ParseFailure>(&parsed))
    return "no JSON: " + failure->message;
  auto read = pandocFromJson(std::get<JsonValue>(parsed));
  if (!read) return formatReadFailure(read.failure());
  return json(*read);
}

std::string withMeta(std::string_view meta) {
  return R"({"pandoc-api-version":[1,17],"meta":)" + std::string(meta) + R"(,"blocks":[]})";
}
// What withMeta's document is written as, given the written metadata.
std::string writtenWithMeta(std::string_view meta) {
  // blocks comes first and meta last, although withMeta has them the other way round, because the
  // writer goes by member order and not by the input.
  return R"({"blocks":[],"pandoc-api-version":[1,17,5,4],"meta":)" + std::string(meta) + "}";
}

// The smaller number is written first. Keys with the same hash get the same number here, and then
// the strings themselves decide, greater first.
std::uint32_t orderOf(std::string_view key) {
  return memberOrderKey(keyHash(key));
}

struct Case {
  std::string input;
  std::string expected;  // the written document or the failure text
};

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(converted(c.input), c.expected) << c.input;
}

// ---- The envelope ----

TEST(DocumentJson, WritesTheSmallestDocumentExactly) {
  EXPECT_EQ(json(Pandoc{}), kSmallest);
  // The envelope's names stand in member order.
  EXPECT_LT(orderOf("blocks"), orderOf("pandoc-api-version"));
  EXPECT_LT(orderOf("pandoc-api-version"), orderOf("meta"));
  // A generic JsonValue is written in the same member order as a Pandoc, so parsing and writing
  // this text leaves it unchanged.
  EXPECT_EQ(writeJsonText(std::get<JsonValue>(parseJsonText(kSmallest))), kSmallest);
}

TEST(DocumentJson, WantsAnObject) {
  expectAll({
      {"[]", bad("$", kNoMatch)},
      {"null", bad("$", kNoMatch)},
      {R"("{}")", bad("$", kNoMatch)},
      {"1", bad("$", kNoMatch)},
  });
}

// An absent version and a null one give the same message, and the name is matched with its case.
// Since the numbers are converted before the comparison, [1,16,"x"] is refused for the string at
// index 2, not for the 16.
TEST(DocumentJson, ReadsTheVersionFirstAndWholly) {
  const std::string missing = "JSON missing pandoc-api-version.";
  expectAll({
      {"{}", bad("$", missing)},
      {R"({"meta":{},"blocks":[]})", bad("$", missing)},
      {R"({"pandoc-api-version":null,"meta":{},"blocks":[]})", bad("$", missing)},
      {R"({"pandoc-api-version":null})", bad("$", missing)},
      {R"({"Pandoc-api-version":[1,17],"meta":{},"blocks":[]})", bad("$", missing)},
      // Every number is read before any is compared.
      {R"({"pandoc-api-version":[1,17,2.5],"meta":{},"blocks":[]})",
       bad("$['pandoc-api-version'][2]",
           "Int is either floating or will cause over or underflow: 2.5")},
      {R"({"pandoc-api-version":[1,16,"x"]})",
       bad("$['pandoc-api-version'][2]", "expected Int, encountered String")},
      {R"({"pandoc-api-version":["1","17"],"meta":{},"blocks":[]})",
       bad("$['pandoc-api-version'][0]", "expected Int, encountered String")},
      {R"({"pandoc-api-version":"1.17","meta":{},"blocks":[]})",
       bad("$['pandoc-api-version']", "expected [a], encountered String")},
      {R"({"pandoc-api-version":{"0":1},"meta":{},"blocks":[]})",
       bad("$['pandoc-api-version']", "expected [a], encountered Object")},
      {R"({"pandoc-api-version":1.17,"meta":{},"blocks":[]})",
       bad("$['pandoc-api-version']", "expected [a], encountered Number")},
  });
}

// Only the first two numbers decide, so [1,17,99,-3,7] passes. Numbers are compared by value,
// which makes 1.7e1 the same as 17.
TEST(DocumentJson, AcceptsEveryVersionBeginningWithOneSeventeen) {
  for (std::string_view version :
       {"[1,17]", "[1,17,5,4]", "[1,17,0]", "[1,17,99,-3,7]", "[1.0,17.0]", "[1,1.7e1,5]"}) {
    std::string text =
        R"({"pandoc-api-version":)" + std::string(version) + R"(,"meta":{},"blocks":[]})";
    EXPECT_EQ(converted(text), kSmallest) << version;
  }
}

// A version is refused when it has fewer than two numbers or differs in the first two. The message
// prints the integers that were read, not the source text: [1.0,16.0] is shown as [1,16], and the
// largest signed 64-bit integer comes out with all its digits.
TEST(DocumentJson, RefusesOtherVersionsNamingThem) {
  struct VersionCase {
    std::string_view version;
    std::string_view shown;
  };
  const std::vector<VersionCase> cases = {
      {"[1,16]", "[1,16]"},     {"[]", "[]"},
      {"[1]", "[1]"},           {"[17]", "[17]"},
      {"[-1,17]", "[-1,17]"},   {"[2,17,5,4]", "[2,17,5,4]"},
      {"[1.0,16.0]", "[1,16]"}, {"[17,1]", "[17,1]"},
      {"[1,18,0]", "[1,18,0]"}, {"[0,17]", "[0,17]"},
      {"[1,-17]", "[1,-17]"},   {"[1,16,9223372036854775807]", "[1,16,9223372036854775807]"},
  };
  for (const VersionCase& c : cases) {
    const std::string expected =
        bad("$", "Incompatible API versions: encoded with " + std::string(c.shown) +
                     " but attempted to decode with [1,17,5,4].");
    std::string full =
        R"({"pandoc-api-version":)" + std::string(c.version) + R"(,"meta":{},"blocks":[]})";
    EXPECT_EQ(converted(full), expected) << c.version;
    // Before meta and blocks are looked for.
    EXPECT_EQ(converted(R"({"pandoc-api-version":)" + std::string(c.version) + "}"), expected)
        << c.version;
  }
}

// Metadata is converted completely before blocks is looked up. In the row with title 1 and blocks
// [{}] both are bad, yet the failure is at $.meta.title. In the row with Null and Nul the first
// block is good, so the path names index 1.
TEST(DocumentJson, ThenWantsMetaThenBlocks) {
  expectAll({
      {R"({"pandoc-api-version":[1,17]})", bad("$", R"(key "meta" not present)")},
      {R"({"pandoc-api-version":[1,17],"blocks":[]})", bad("$", R"(key "meta" not present)")},
      {R"({"pandoc-api-version":[1,17],"blocks":{},"meta":[]})",
       bad("$.meta", "expected Map k v, encountered Array")},
      {R"({"pandoc-api-version":[1,17],"meta":null,"blocks":[]})",
       bad("$.meta", "expected Map k v, encountered Null")},
      {R"({"pandoc-api-version":[1,17],"meta":{"title":1},"blocks":[{}]})",
       bad("$.meta.title", kNoMatch)},
      {R"({"pandoc-api-version":[1,17],"meta":{}})", bad("$", R"(key "blocks" not present)")},
      {R"({"pandoc-api-version":[1,17],"meta":{},"blocks":null})",
       bad("$.blocks", "expected [a], encountered Null")},
      {R"({"pandoc-api-version":[1,17],"meta":{},"blocks":{}})",
       bad("$.blocks", "expected [a], encountered Object")},
      {R"({"pandoc-api-version":[1,17],"meta":{},"blocks":[{"t":"Null"},{"t":"Nul"}]})",
       bad("$.blocks[1]", kNoMatch)},
      // Other members vanish.
      {R"({"x":1,"blocks":[],"meta":{},"pandoc-api-version":[1,17,5,4],"y":[]})", kSmallest},
  });
}

// ---- Metadata ----

TEST(MetaJson, ReadsEachValueAsATaggedObjectWithContent) {
  // Paths write a plain name after a dot and other keys in brackets, as in $.meta['a-b'] and
  // $.meta[''] for the empty key. The tag is checked before the content: a null tag without c is a
  // mismatch, while MetaString without c reports the missing key.
  const std::string title = "$.meta.title";
  expectAll({
      {withMeta(R"({"title":"x"})"), bad(title, kNoMatch)},
      {withMeta(R"({"title":["MetaString","x"]})"), bad(title, kNoMatch)},
      {withMeta(R"({"a-b":{}})"), bad("$.meta['a-b']", R"(key "t" not present)")},
      {withMeta(R"({"title":{"t":"metastring","c":"x"}})"), bad(title, kNoMatch)},
      {withMeta(R"({"title":{"t":"Str","c":"x"}})"), bad(title, kNoMatch)},
      {withMeta(R"({"title":{"t":null}})"), bad(title, kNoMatch)},
      {withMeta(R"({"title":{"t":"MetaString"}})"), bad(title, R"(key "c" not present)")},
      {withMeta(R"({"title":{"t":"MetaBool"}})"), bad(title, R"(key "c" not present)")},
      {withMeta(R"({"title":{"t":"MetaMap"}})"), bad(title, R"(key "c" not present)")},
      {withMeta(R"({"title":{"t":"MetaString","c":5}})"),
       bad(title + ".c", "expected String, encountered Number")},
      {withMeta(R"({"title":{"t":"MetaBool","c":"yes"}})"),
       bad(title + ".c", "expected Bool, encountered String")},
      {withMeta(R"({"title":{"t":"MetaMap","c":[]}})"),
       bad(title + ".c", "expected Map k v, encountered Array")},
      {withMeta(R"({"title":{"t":"MetaList","c":{}}})"),
       bad(title + ".c", "expected [a], encountered Object")},
      {withMeta(R"({"title":{"t":"MetaInlines","c":"x"}})"),
       bad(title + ".c", "expected [a], encountered String")},
      {withMeta(R"({"title":{"t":"MetaBlocks","c":null}})"),
       bad(title + ".c", "expected [a], encountered Null")},
      // Deeper down.
      {withMeta(R"({"title":{"t":"MetaMap","c":{"my-key":{"t":"MetaBool","c":1}}}})"),
       bad(title + ".c['my-key'].c", "expected Bool, encountered Number")},
      {withMeta(R"({"title":{"t":"MetaList","c":[{"t":"MetaBool","c":true},{"t":"MetaList"}]}})"),
       bad(title + ".c[1]", R"(key "c" not present)")},
      {withMeta(R"({"title":{"t":"MetaInlines","c":[{"t":"Para","c":[]}]}})"),
       bad(title + ".c[0]", kNoMatch)},
      {withMeta(R"({"title":{"t":"MetaBlocks","c":[{"t":"Str","c":"x"}]}})"),
       bad(title + ".c[0]", kNoMatch)},
      {withMeta(R"({"":{"t":"MetaString","c":[]}})"),
       bad("$.meta[''].c", "expected String, encountered Array")},
  });
}

// The output holds t and then c, whichever came first in the input, and drops members such as x. A
// Space loses its c too, because that constructor is written without content.
TEST(MetaJson, WritesEveryValueBackWithoutItsExtraMembers) {
  expectAll({
      {withMeta(R"({"draft":{"t":"MetaBool","c":false,"x":1}})"),
       writtenWithMeta(R"({"draft":{"t":"MetaBool","c":false}})")},
      {withMeta(R"({"draft":{"c":true,"t":"MetaBool"}})"),
       writtenWithMeta(R"({"draft":{"t":"MetaBool","c":true}})")},
      {withMeta(R"({"x":{"t":"MetaString","c":""}})"),
       writtenWithMeta(R"({"x":{"t":"MetaString","c":""}})")},
      {withMeta(R"({"x":{"t":"MetaMap","c":{}}})"),
       writtenWithMeta(R"({"x":{"t":"MetaMap","c":{}}})")},
      {withMeta(R"({"x":{"t":"MetaList","c":[{"t":"MetaList","c":[]}]}})"),
       writtenWithMeta(R"({"x":{"t":"MetaList","c":[{"t":"MetaList","c":[]}]}})")},
      {withMeta(R"({"x":{"t":"MetaInlines","c":[{"t":"Space","c":1}]}})"),
       writtenWithMeta(R"({"x":{"t":"MetaInlines","c":[{"t":"Space"}]}})")},
      {withMeta(R"({"x":{"t":"MetaBlocks","c":[{"t":"Null"}]}})"),
       writtenWithMeta(R"({"x":{"t":"MetaBlocks","c":[{"t":"Null"}]}})")},
      // The empty key is a key like any other.
      {withMeta(R"({"":{"t":"MetaBool","c":true}})"),
       writtenWithMeta(R"({"":{"t":"MetaBool","c":true}})")},
  });
}

TEST(MetaJson, WritesKeysInMemberOrder) {
  // The expected text below is written out by hand in this order. If the hash changes, the ASSERTs
  // stop the test here instead of leaving a puzzling difference between two texts.
  ASSERT_LT(orderOf("date"), orderOf("author"));
  ASSERT_LT(orderOf("author"), orderOf("title"));
  const std::string expected =
      writtenWithMeta(R"({"date":{"t":"MetaString","c":"d"},"author":{"t":"MetaString","c":"a"},)"
                      R"("title":{"t":"MetaString","c":"t"}})");
  expectAll({
      {withMeta(R"({"title":{"t":"MetaString","c":"t"},"author":{"t":"MetaString","c":"a"},)"
                R"("date":{"t":"MetaString","c":"d"}})"),
       expected},
      {withMeta(R"({"author":{"t":"MetaString","c":"a"},"date":{"t":"MetaString","c":"d"},)"
                R"("title":{"t":"MetaString","c":"t"}})"),
       expected},
      // Nested maps too.
      {withMeta(R"({"m":{"t":"MetaMap","c":{"title":{"t":"MetaBool","c":true},)"
                R"("date":{"t":"MetaBool","c":false}}}})"),
       writtenWithMeta(R"({"m":{"t":"MetaMap","c":{"date":{"t":"MetaBool","c":false},)"
                       R"("title":{"t":"MetaBool","c":true}}}})")},
  });
}

TEST(MetaJson, WritesKeysOfEqualHashGreaterFirst) {
  // Two short keys whose hashes are the same, found by searching short lowercase strings.
  ASSERT_EQ(keyHash("fapxe"), keyHash("hebda"));
  // With the hashes equal the strings decide, and "hebda" is greater than "fapxe", so it goes
  // first for both input orders.
  const std::string expected =
      writtenWithMeta(R"({"hebda":{"t":"MetaString","c":"h"},"fapxe":{"t":"MetaString","c":"f"}})");
  expectAll({
      {withMeta(R"({"fapxe":{"t":"MetaString","c":"f"},"hebda":{"t":"MetaString","c":"h"}})"),
       expected},
      {withMeta(R"({"hebda":{"t":"MetaString","c":"h"},"fapxe":{"t":"MetaString","c":"f"}})"),
       expected},
  });
  // Built in code, without reading.
  MetaMapping mapping =
      makeMetaMapping({MetaEntry{"fapxe", MetaBool{true}}, MetaEntry{"hebda", MetaBool{false}},
                       MetaEntry{"title", MetaBool{true}}});
  // Entries handed over as fapxe, hebda, title come out as hebda, fapxe, title, so the caller of
  // makeMetaMapping need not sort them.
  EXPECT_EQ(written([&](JsonWriter& writer) { metaToJson(mapping, writer); }),
            R"({"hebda":{"t":"MetaBool","c":false},"fapxe":{"t":"MetaBool","c":true},)"
            R"("title":{"t":"MetaBool","c":true}})");
}

// With both members bad, the path names date because it comes before title in member order.
// Swapping the two in the text leaves the message as it is.
TEST(MetaJson, ReportsTheBadMemberFirstInMemberOrderWhateverTheTextOrder) {
  ASSERT_LT(orderOf("date"), orderOf("title"));
  expectAll({
      {withMeta(R"({"title":5,"date":6})"), bad("$.meta.date", kNoMatch)},
      {withMeta(R"({"date":6,"title":5})"), bad("$.meta.date", kNoMatch)},
      {withMeta(R"({"title":{"t":"MetaBool","c":1},"date":{"t":"MetaBool","c":2}})"),
       bad("$.meta.date.c", "expected Bool, encountered Number")},
      {withMeta(R"({"date":{"t":"MetaBool","c":2},"title":{"t":"MetaBool","c":1}})"),
       bad("$.meta.date.c", "expected Bool, encountered Number")},
  });
}

// ---- The document with every constructor ----

std::string readFile(const std::string& path) {
  // Binary mode keeps line endings as they are, which matters for a byte comparison. If the file
  // cannot be opened, the test is marked failed but goes on with an empty string, so the callers
  // check what they got.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kFixtures = std::string(KESTAVORNI_SOURCE_DIR) + "/tests/fixtures/";

// Where two texts part, with a little of each around it.
std::string firstDifference(const std::string& actual, const std::string& expected) {
  // When one text is the beginning of the other, the loop stops at the shorter one's length, and
  // that is the position reported.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  // The position is unsigned, so subtracting 60 would wrap round for a difference near the start.
  // With a difference at byte 100 the excerpt covers bytes 40 to 159. The start never exceeds the
  // position, which keeps both substr calls within their strings.
  std::size_t from = at < 60 ? 0 : at - 60;
  return "first difference at byte " + std::to_string(at) + "\n  actual:   ..." +
         actual.substr(from, 120) + "\n  expected: ..." + expected.substr(from, 120);
}

// What the fixture holds, counted over the tree read from it.
struct Census {
  std::set<std::size_t> inlines;
  std::set<std::size_t> blocks;
  std::set<std::size_t> metaValues;
  // One set serves enums of different types. Each value is stored with the first name in its
  // type's name table as a tag for the type, so those first names must differ between enums.
  std::set<std::pair<std::string_view, std::size_t>> enumValues;
  std::set<std::int64_t> headerLevels;
  std::set<std::int64_t> listStarts;
  // A counter and not a set, because NaN does not compare equal to itself and would break the
  // ordering a std::set needs.
  std::size_t nanWidths = 0;

  template <class Enum>
  void enumValue(Enum value) {
    enumValues.emplace(enumNames<Enum>()[0], static_cast<std::size_t>(value));
  }
  template <class Enum>
  std::size_t enumCount() const {
    // The set holds each pair once, so adding up the matching tags, true counting as 1, gives the
    // number of different values: 4 when all four alignments occur.
    std::size_t count = 0;
    for (const auto& [first, value] : enumValues)
      count += first == enumNames<Enum>()[0];
    return count;
  }

  void add(const Text&) {}
  void add(const Inlines& list) {
    for (const Inline& item : list)
      add(item);
  }
  void add(const Blocks& list) {
    for (const Block& item : list)
      add(item);
  }
  // Peels off one level of nesting per call, so lists of lists reach the overloads for their
  // elements without a function for each depth.
  template <class T>
  void add(const std::vector<T>& list) {
    for (const T& item : list)
      add(item);
  }
  void add(const Citation& citation) {
    enumValue(citation.citationMode);
    add(citation.citationPrefix);
    add(citation.citationSuffix);
  }
  void add(const DefinitionEntry& entry) {
    add(entry.term);
    add(entry.definitions);
  }
  void add(const Inline& item) {
    inlines.insert(item.index());
    std::visit(
        [&](const auto& alternative) {
          const auto& node = unbox(alternative);
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (std::is_same_v<T, Quoted>) enumValue(node.quoteType);
          if constexpr (std::is_same_v<T, Math>) enumValue(node.mathType);
          if constexpr (std::is_same_v<T, Cite>) add(node.citations);
          // Tests for the member at compile time. The lambda is generic, so a node type without
          // content skips the branch instead of failing to compile.
          if constexpr (requires { node.content; }) add(node.content);
        },
        item.node());
  }
  void add(const Block& item) {
    blocks.insert(item.index());
    std::visit(
        [&](const auto& alternative) {
          const auto& node = unbox(alternative);
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (requires { node.content; }) add(node.content);
          if constexpr (std::is_same_v<T, LineBlock>) add(node.lines);
          if constexpr (std::is_same_v<T, OrderedList>) {
            enumValue(node.numbering.style);
            enumValue(node.numbering.delim);
            listStarts.insert(node.numbering.start);
          }
          if constexpr (requires { node.items; }) add(node.items);
          if constexpr (std::is_same_v<T, DefinitionList>) add(node.entries);
          if constexpr (std::is_same_v<T, Header>) headerLevels.insert(node.level);
          if constexpr (std::is_same_v<T, Table>) {
            add(node.caption);
            for (Alignment alignment : node.alignments)
              enumValue(alignment);
            for (double width : node.widths)
              nanWidths += std::isnan(width);
            add(node.head);
            add(node.rows);
          }
        },
        item.node());
  }
  // A MetaMap leads back to this overload through its entries and a MetaList through its items, so
  // nested values are counted at each depth.
  void add(const MetaValue& value) {
    metaValues.insert(value.node.index());
    std::visit(
        [&](const auto& node) {
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (std::is_same_v<T, MetaMap>) add(node.entries);
          if constexpr (std::is_same_v<T, MetaList>) add(node.items);
          if constexpr (requires { node.content; }) add(node.content);
        },
        value.node);
  }
  void add(const MetaEntry& entry) { add(entry.value); }
};

Expected<Pandoc> readText(const std::string& text) {
  ParseResult parsed = parseJsonText(text);
  if (const auto* failure = std::get_if<ParseFailure>(&parsed))
    return failWith("no JSON: " + failure->message);
  return pandocFromJson(std::get<JsonValue>(parsed));
}

TEST(EveryConstructor, TheFixtureHoldsEveryConstructorOfEveryType) {
  auto document = readText(readFile(kFixtures + "every_constructor.json"));
  ASSERT_TRUE(document) << formatReadFailure(document.failure());
  Census census;
  census.add(document->blocks);
  census.add(document->meta.entries);
  // The name tables set the target: a constructor added to one of them fails here until the
  // fixture uses it. The enum counts below are literal numbers and have to be raised by hand.
  EXPECT_EQ(census.inlines.size(), std::size(kInlineNames));
  EXPECT_EQ(census.blocks.size(), std::size(kBlockNames));
  EXPECT_EQ(census.metaValues.size(), std::size(kMetaValueNames));
  EXPECT_EQ(census.enumCount<Alignment>(), 4u);
  EXPECT_EQ(census.enumCount<ListNumberStyle>(), 7u);
  EXPECT_EQ(census.enumCount<ListNumberDelim>(), 4u);
  EXPECT_EQ(census.enumCount<QuoteType>(), 2u);
  EXPECT_EQ(census.enumCount<MathType>(), 2u);
  EXPECT_EQ(census.enumCount<CitationMode>(), 3u);
  // Zero and negative levels and starts must be kept as they are, not clamped or refused.
  EXPECT_TRUE(census.headerLevels.count(0) && census.headerLevels.count(-3));
  EXPECT_TRUE(census.listStarts.count(-5));
  EXPECT_GE(census.nanWidths, 1u);
}

// Compares with a stored file first, then feeds the output back in. The second round must give the
// same bytes, which shows that the written form is stable.
TEST(EveryConstructor, ConvertsToTheExpectedBytesAndAgainToTheSame) {
  const std::string fixture = readFile(kFixtures + "every_constructor.json");
  std::string expected = readFile(kFixtures + "every_constructor.expected.json");
  // The compact output never ends in a newline; an editor may have added one to the file.
  if (expected.ends_with('\n')) expected.pop_back();
  ASSERT_FALSE(expected.empty());

  auto first = readText(fixture);
  ASSERT_TRUE(first) << formatReadFailure(first.failure());
  const std::string once = json(*first);
  // EXPECT_EQ would print both whole texts on failure; this prints the first differing place with
  // its surroundings.
  EXPECT_TRUE(once == expected) << firstDifference(once, expected);
  // Where the writer's buffer fills makes no difference.
  EXPECT_EQ(json(*first, 64), once);

  auto second = readText(once);
  ASSERT_TRUE(second) << formatReadFailure(second.failure());
  const std::string twice = json(*second);
  EXPECT_TRUE(twice == once) << firstDifference(twice, once);
}

}  // namespace
}  // namespace kestavorni
