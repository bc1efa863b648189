// Documents that fail at every level of a deep nesting: each is rejected with the report that the
// reference readers (the JSON value first, then the element readers) give, and in time linear in
// its size: the tests' CTest TIMEOUT catches a return of work that grows with depth squared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../in_process_run.hpp"
#include "../json_test_support.hpp"
#include "document/document_json.hpp"

namespace kestavorni {
namespace {

using testing::repeated;

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find("\r\n"));
}

enum class Place { Inline, Block, Meta };

// One level is the tagged object {"t": tag, "c": before <next level> after}; the innermost
// level holds `innermost` in place of a next level. Where the failure is reported:
// "Error in " + pathPrefix + repeatedStep * (levels - 1) + finalStep + ": " + message.
struct Shape {
  std::string name;
  Place place;
  std::string tag;
  std::string before, after, innermost;
  std::size_t jsonLevelsPerLevel;
  std::string pathPrefix, repeatedStep, finalStep, message;
};

void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.name;
}

const std::string kAttributes = R"(["",[],[]])";
const std::string kStr = R"({"t":"Str","c":"x"})";
const std::string kGoodBool = R"({"t":"MetaBool","c":true})";
const std::string kBadBool = R"({"t":"MetaBool","c":0})";

std::string citation(std::string_view prefix, std::string_view noteNum, std::string_view mode) {
  return R"([[{"citationId":"x","citationPrefix":[)" + std::string(prefix) +
         R"(],"citationSuffix":[],"citationMode":)" + std::string(mode) + R"(,"citationNoteNum":)" +
         std::string(noteNum) + R"(,"citationHash":0}],[])";
}

std::vector<Shape> shapes() {
  const std::string cite = citation("\x01", "0", R"({"t":"NormalCitation"})");
  const std::string citeBefore = cite.substr(0, cite.find('\x01'));
  const std::string citeAfter = cite.substr(cite.find('\x01') + 1);
  auto citeWith = [](std::string_view noteNum, std::string_view mode) {
    std::string c = citation("\x01", noteNum, mode);
    return std::pair(c.substr(0, c.find('\x01')), c.substr(c.find('\x01') + 1) + "]");
  };
  auto [badIntBefore, badIntAfter] = citeWith("1.5", R"({"t":"NormalCitation"})");
  auto [badModeBefore, badModeAfter] = citeWith("0", R"({"t":"Sideways"})");
  const std::string inlineAt = "$.blocks[0].c[0]";
  const std::string threeForTwo = "cannot unpack array of length 3 into a tuple of length 2";
  const std::string fourForThree = "cannot unpack array of length 4 into a tuple of length 3";
  return {
      // A tuple one element too long at every level: the outermost length decides.
      {"Span", Place::Inline, "Span", "[" + kAttributes + ",[", "],0]", kStr, 3, inlineAt, "", ".c",
       threeForTwo},
      {"Link", Place::Inline, "Link", "[" + kAttributes + ",[", R"(],["u",""],0])", kStr, 3,
       inlineAt, "", ".c", fourForThree},
      {"Image", Place::Inline, "Image", "[" + kAttributes + ",[", R"(],["u",""],0])", kStr, 3,
       inlineAt, "", ".c", fourForThree},
      {"Quoted", Place::Inline, "Quoted", R"([{"t":"SingleQuote"},[)", "],0]", kStr, 3, inlineAt,
       "", ".c", threeForTwo},
      {"Cite", Place::Inline, "Cite", citeBefore, citeAfter + ",0]", kStr, 5, inlineAt, "", ".c",
       threeForTwo},
      {"Div", Place::Block, "Div", "[" + kAttributes + ",[", "],0]", R"({"t":"Null"})", 3,
       "$.blocks[0]", "", ".c", threeForTwo},
      // A bad member after the nested one at every level: the innermost failure is reported,
      // since the nested member is looked up first.
      {"bad Int", Place::Inline, "Cite", badIntBefore, badIntAfter, kStr, 5, inlineAt,
       ".c[0][0].citationPrefix[0]", ".c[0][0].citationNoteNum",
       "Int is either floating or will cause over or underflow: 1.5"},
      {"bad enumeration", Place::Inline, "Cite", badModeBefore, badModeAfter, kStr, 5, inlineAt,
       ".c[0][0].citationPrefix[0]", ".c[0][0].citationMode", "mismatch"},
      // Two failing members at every level: the first in member order ("z" before "k") wins.
      {"MetaMap, sibling first", Place::Meta, "MetaMap", R"({"k":)", R"(,"z":)" + kBadBool + "}",
       kGoodBool, 2, "$.meta.m", "", ".c.z.c", "expected Bool, encountered Number"},
      {"MetaMap, nested first", Place::Meta, "MetaMap", R"({"z":)", R"(,"k":)" + kBadBool + "}",
       kGoodBool, 2, "$.meta.m", ".c.z", ".c.k.c", "expected Bool, encountered Number"},
      {"MetaList", Place::Meta, "MetaList", "[", "," + kBadBool + "]", kGoodBool, 2, "$.meta.m",
       ".c[0]", ".c[1].c", "expected Bool, encountered Number"},
  };
}

// The document with `levels` levels of the shape, "t" before "c" or "c" before "t".
std::string deepDocument(const Shape& shape, std::size_t levels, bool contentFirst) {
  std::string open = contentFirst ? R"({"c":)" + shape.before
                                  : R"({"t":")" + shape.tag + R"(","c":)" + shape.before;
  std::string close =
      contentFirst ? shape.after + R"(,"t":")" + shape.tag + "\"}" : shape.after + "}";
  std::string deep = repeated(open, levels) + shape.innermost + repeated(close, levels);
  std::string meta = "{}", blocks = "[]";
  if (shape.place == Place::Meta) meta = R"({"m":)" + deep + "}";
  if (shape.place == Place::Block) blocks = "[" + deep + "]";
  if (shape.place == Place::Inline) blocks = R"([{"t":"Para","c":[)" + deep + "]}]";
  return R"({"pandoc-api-version":[1,17,5,4],"meta":)" + meta + R"(,"blocks":)" + blocks + "}";
}

std::string expectedReport(const Shape& shape, std::size_t levels) {
  return "kestavorni: Error in " + shape.pathPrefix + repeated(shape.repeatedStep, levels - 1) +
         shape.finalStep + ": " + shape.message;
}

// The deepest the reader accepts, at most 100,000 levels of the shape (the envelope and the
// paragraph around it take four JSON levels).
std::size_t deepest(const Shape& shape) {
  return std::min<std::size_t>(100000, (kMaxNesting - 4) / shape.jsonLevelsPerLevel);
}

// The reference readers' text for the document, on a stack as deep as the program's.
std::string throughValue(std::string_view text) {
  std::string out;
  platform::runWithStack(platform::kWorkStackBytes, [&](std::size_t) {
    ParseResult parsed = parseJsonText(text);
    if (auto* failure = std::get_if<ParseFailure>(&parsed)) {
      out = "Error in $: " + failure->message;
      return 0;
    }
    auto document = pandocFromJson(std::get<JsonValue>(parsed));
    out = document ? "read" : formatReadFailure(document.failure());
    return 0;
  });
  return out;
}

TEST(DeepFailureReport, TwoLevelsGiveTheReportWorkedOutByHand) {
  // The formula of the table, spelt out for the shapes whose path grows with the depth.
  std::vector<Shape> all = shapes();
  auto shape = [&](std::string_view name) {
    return *std::find_if(all.begin(), all.end(), [&](const Shape& s) { return s.name == name; });
  };
  struct Case {
    std::string shape, report;
  };
  const std::vector<Case> cases = {
      {"Span",
       "kestavorni: Error in $.blocks[0].c[0].c: cannot unpack array of length 3 into a tuple "
       "of length 2"},
      {"bad Int",
       "kestavorni: Error in $.blocks[0].c[0].c[0][0].citationPrefix[0].c[0][0].citationNoteNum: "
       "Int is either floating or will cause over or underflow: 1.5"},
      {"MetaMap, nested first",
       "kestavorni: Error in $.meta.m.c.z.c.k.c: expected Bool, encountered Number"},
      {"MetaList", "kestavorni: Error in $.meta.m.c[0].c[1].c: expected Bool, encountered Number"},
  };
  for (const Case& c : cases) {
    for (bool contentFirst : {false, true}) {
      testing::Outcome run = testing::runOn(deepDocument(shape(c.shape), 2, contentFirst));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(firstLine(run.errors), c.report) << c.shape << (contentFirst ? ", c first" : "");
    }
  }
}

class DeepFailure : public ::testing::TestWithParam<Shape> {};

TEST_P(DeepFailure, AtTheDeepestNestingGivesTheReferenceReportInBothMemberOrders) {
  const Shape& shape = GetParam();
  const std::size_t levels = deepest(shape);
  const std::string expected = expectedReport(shape, levels);
  for (bool contentFirst : {false, true}) {
    std::string input = deepDocument(shape, levels, contentFirst);
    testing::Outcome run = testing::runOn(input);
    std::string order = contentFirst ? "\"c\" first" : "\"t\" first";
    EXPECT_EQ(run.status, 1) << order;
    EXPECT_EQ(run.output, "") << order;
    EXPECT_EQ(firstLine(run.errors), expected) << order;
    if (!contentFirst) {
      // The reference readers do not see member order: once is enough.
      EXPECT_EQ("kestavorni: " + throughValue(input), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepFailure, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           std::string name = info.param.name;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace kestavorni
