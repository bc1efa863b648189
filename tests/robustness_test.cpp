// Hostile input: deep nesting, huge values and cut-off documents all end in one of the two
// orderly ways: the document written with status 0, or one report with status 1 and no output.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "in_process_run.hpp"
#include "json_test_support.hpp"

namespace kestavorni {
namespace {

using testing::documentIn;
using testing::documentOut;
using testing::Outcome;
using testing::repeated;
using testing::runOn;

// Reports may go on after their first line; text without a line end is returned whole, as find
// then gives npos.
std::string firstLine(const std::string& text) {
  return text.substr(0, text.find("\r\n"));
}

// Each Emph opens an object and an array, so the link sits under 200,000 JSON levels from the
// Emphs alone. It must still be found and rewritten there, with everything around it unchanged.
TEST(Robustness, ProcessesAHundredThousandNestedEmph) {
  const std::size_t depth = 100000;
  std::string link =
      "{\"t\":\"Link\",\"c\":[[\"\",[],[]],[{\"t\":\"Str\",\"c\":\"a\"}],[\"-b\",\"\"]]}";
  std::string raw =
      "{\"t\":\"RawInline\",\"c\":[\"html\",\"<ruby>b<rp>(</rp><rt>a</rt><rp>)</rp></ruby>\"]}";
  std::string open = repeated("{\"t\":\"Emph\",\"c\":[", depth), close = repeated("]}", depth);
  Outcome run = runOn(documentIn("[{\"t\":\"Para\",\"c\":[" + open + link + close + "]}]"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, documentOut("[{\"t\":\"Para\",\"c\":[" + open + raw + close + "]}]"));
}

// The same depth on the metadata side, which holds no link, so the output must repeat the input's
// metadata exactly.
TEST(Robustness, ProcessesAHundredThousandNestedMetaLists) {
  const std::size_t depth = 100000;
  std::string open = repeated("{\"t\":\"MetaList\",\"c\":[", depth), close = repeated("]}", depth);
  std::string meta = "{\"deep\":" + open + "{\"t\":\"MetaBool\",\"c\":true}" + close + "}";
  Outcome run = runOn(documentIn("[]", meta));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, documentOut("[]", meta));
}

// Alternates blocks and inlines, so the nesting passes through both kinds of element. One
// repetition opens three objects and three arrays, which makes 180,000 levels for 30,000
// repetitions.
TEST(Robustness, ProcessesThirtyThousandNestedNotesAndBlockQuotes) {
  const std::size_t depth = 30000;
  std::string open = repeated(
      "{\"t\":\"Para\",\"c\":[{\"t\":\"Note\",\"c\":[{\"t\":\"BlockQuote\",\"c\":[", depth);
  std::string close = repeated("]}]}]}", depth);
  std::string blocks = "[" + open + "{\"t\":\"Null\"}" + close + "]";
  Outcome run = runOn(documentIn(blocks), std::nullopt);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, documentOut(blocks));
}

// The limit must be reported ahead of any other complaint the input deserves: unclosed brackets,
// or an array where Str needs a string. The path stays at $ even when the excess lies inside a
// block. The balanced case goes just one level over, so a limit that is off by one shows up here.
TEST(Robustness, NestingBeyondTheLimitIsReportedNotCrashed) {
  struct Case {
    std::string name;
    std::string input;
  };
  std::vector<Case> cases = {
      {"open arrays", std::string(10000000, '[')},
      {"closed arrays", std::string(kMaxNesting + 1, '[') + std::string(kMaxNesting + 1, ']')},
      {"open elements",
       documentIn("[{\"t\":\"Para\",\"c\":[" + repeated("{\"t\":\"Emph\",\"c\":[", 10000000))},
      {"arrays inside an element",
       documentIn("[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":" + std::string(kMaxNesting, '['))},
  };
  for (const Case& c : cases) {
    Outcome run = runOn(c.input);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.output, "") << c.name;
    EXPECT_EQ(firstLine(run.errors),
              "kestavorni: Error in $: " + parse_message::nestingMessage(kMaxNesting))
        << c.name;
  }
}

// Numbers that fit no machine type must be neither rounded in a report nor expanded in memory.
TEST(Robustness, HugeNumbersAreAnsweredExactly) {
  std::string digits(1000000, '7');
  Outcome level = runOn(documentIn("[{\"t\":\"Header\",\"c\":[" + digits + ",[\"\",[],[]],[]]}]"));
  // A million sevens are 7.77... times ten to the 999,999, so the report carries the remaining
  // 999,999 digits after the point.
  EXPECT_EQ(level.status, 1);
  EXPECT_EQ(firstLine(level.errors),
            "kestavorni: Error in $.blocks[0].c[0]: Int is either floating or will cause over or "
            "underflow: 7." +
                digits.substr(1) + "e999999");
  // This exponent does not fit in 64 bits, yet the report must repeat it digit for digit.
  Outcome exponent = runOn(
      documentIn("[{\"t\":\"Header\",\"c\":[1e1000000000000000000000000000000,[\"\",[],[]],[]]}]"));
  EXPECT_EQ(firstLine(exponent.errors),
            "kestavorni: Error in $.blocks[0].c[0]: Int is either floating or will cause over or "
            "underflow: 1.0e1000000000000000000000000000000");
  // Table widths are doubles, so here extreme values are accepted: the long fraction rounds to the
  // nearest double, and the tiny negative one underflows to 0, written without a sign.
  Outcome width = runOn(
      documentIn("[{\"t\":\"Table\",\"c\":[[],[],[0." + digits + ",-1e-99999999999],[],[]]}]"));
  EXPECT_EQ(width.status, 0);
  EXPECT_EQ(width.output,
            documentOut("[{\"t\":\"Table\",\"c\":[[],[],[0.7777777777777778,0],[],[]]}]"));
}

// Input large enough that quadratic work per member or per character would make the run
// conspicuously slow; no time is checked.
TEST(Robustness, WideObjectsAndLongStringsStayLinear) {
  std::string members;
  for (int i = 0; i < 200000; ++i)
    members += "\"k" + std::to_string(i) + "\":{\"t\":\"MetaBool\",\"c\":true},";
  members.pop_back();
  Outcome meta = runOn(documentIn("[]", "{" + members + "}"));
  EXPECT_EQ(meta.status, 0);
  // Comparing sizes leaves the order of the members open while still catching any that were lost
  // or doubled.
  EXPECT_EQ(meta.output.size(), documentOut("[]", "{" + members + "}").size());
  std::string text(20000000, 'x');
  Outcome string =
      runOn(documentIn("[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"" + text + "\"}]}]"));
  EXPECT_EQ(string.status, 0);
  EXPECT_EQ(string.output,
            documentOut("[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"" + text + "\"}]}]"));
}

TEST(Robustness, EveryPrefixOfTheExampleIsReportedWithoutOutput) {
  std::ifstream in(std::string(KESTAVORNI_SOURCE_DIR) + "/examples/ruby.json", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  // A file that could not be opened gives empty text, for which the loop below would run zero
  // times and check nothing.
  ASSERT_GT(text.size(), 1000u);
  // The text ends in whitespace at most; only the complete document is readable.
  std::size_t complete = text.find_last_not_of(" \t\r\n") + 1;
  // Starts with empty input and ends one character short of the complete document. Every prefix is
  // parsed from its beginning, so the cost grows with the square of the example's size. The
  // ASSERTs stop at the first bad prefix instead of repeating the failure for each one after it.
  for (std::size_t length = 0; length < complete; ++length) {
    Outcome run = runOn(std::string_view(text).substr(0, length));
    ASSERT_EQ(run.status, 1) << "prefix of length " << length;
    ASSERT_EQ(run.output, "") << "prefix of length " << length;
    ASSERT_TRUE(run.errors.starts_with("kestavorni: Error in $")) << run.errors;
  }
  // The whole text, trailing whitespace included, must succeed; otherwise the prefixes could be
  // failing for a reason other than being cut off.
  EXPECT_EQ(runOn(text).status, 0);
}

}  // namespace
}  // namespace kestavorni
