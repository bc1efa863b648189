/*
 * Checks how parsed JSON values become C++ values, and the exact text of the failure when they do
 * not. Most tests parse a short input, hand the mutable value to a reader and flatten the result
 * to one string, either "ok " with the value or "Error in <path>: <message>", so that value, path
 * and wording are compared at once. The readers nest: lists, tuples, maps and members call an
 * inner reader and put their own step in front of its failure path. Numbers are checked at their
 * limits, with inputs of up to a million digits, and maps for which of several bad members is
 * reported.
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

#include "json/json_read.hpp"
#include "json/json_text.hpp"
#include "json/json_value.hpp"

namespace kestavorni {
namespace {

using testing::parse;

// Gives the number by value, since the parsed value it comes from ends with this call. An input
// that is no number marks the test as failed but still returns a default number: the fatal ASSERT
// macros need a function returning void.
JsonNumber number(std::string_view text) {
  JsonValue value = parse(text);
  if (const JsonNumber* n = value.asNumber()) return *n;
  ADD_FAILURE() << "test input is no number: " << text;
  return JsonNumber();
}

// The full failure text, or "ok" followed by what `show` makes of the value.
template <class T, class Show>
std::string outcome(Expected<T> read, Show&& show) {
  // A failed read never reaches `show`, so the tests of refused kinds may pass a `show` that fits
  // only the success type.
  if (!read) return formatReadFailure(read.failure());
  return "ok " + show(*read);
}

// Identity, so that readers of text fit the `show` parameter of `outcome`. An empty string then
// appears as "ok " with nothing behind it, still distinct from a failure.
std::string showText(const std::string& text) {
  return text;
}
std::string showInt(std::int64_t value) {
  return std::to_string(value);
}

// Parses the text afresh on every call, because readers take the value by non-const reference and
// one call must not see what an earlier one left. The value is a named local since a temporary
// could not bind to that reference.
template <class Reader, class Show>
std::string readRoot(std::string_view text, Reader&& reader, Show&& show) {
  JsonValue value = parse(text);
  return outcome(reader(value), show);
}

// The path is given here as finished text, not built with formatValuePath, so an error in the path
// formatter cannot cancel itself out in the expected string.
std::string bad(std::string_view path, std::string_view message) {
  return "Error in " + std::string(path) + ": " + std::string(message);
}

std::string repeated(char c, std::size_t count) {
  return std::string(count, c);
}

// ---- Paths ----

struct PathCase {
  // Steps stand root first, the reverse of the order in which a ReadFailure collects them.
  ValuePath path;
  std::string expected;
};

// Each name becomes one key step whatever characters it holds: keys({"a.b"}) is a path of one
// step, written $['a.b'], while keys({"a", "b"}) has two.
ValuePath keys(std::initializer_list<std::string> names) {
  ValuePath path;
  for (const std::string& name : names)
    path.push_back(PathStep::key(name));
  return path;
}

// An index goes in brackets, a plain key after a dot, and any other key in quotes inside brackets.
// The empty path is "$" alone. The long case mixes the forms as a real document does, and the one
// after it shows that a quoted key does not change how later steps are written.
TEST(ValuePathText, WritesIndicesPlainKeysAndQuotedKeysRootFirst) {
  const std::vector<PathCase> cases = {
      {{}, "$"},
      {{PathStep::index(0)}, "$[0]"},
      {{PathStep::index(12345)}, "$[12345]"},
      {keys({"meta"}), "$.meta"},
      {{PathStep::key("pandoc-api-version"), PathStep::index(2)}, "$['pandoc-api-version'][2]"},
      {keys({"meta", "my-key"}), "$.meta['my-key']"},
      {keys({""}), "$['']"},
      {{PathStep::key("blocks"), PathStep::index(0), PathStep::key("c"), PathStep::index(1),
        PathStep::key("c"), PathStep::index(0), PathStep::index(1), PathStep::index(0)},
       "$.blocks[0].c[1].c[0][1][0]"},
      {{PathStep::index(3), PathStep::key("a b"), PathStep::index(0), PathStep::key("x")},
       "$[3]['a b'][0].x"},
      // Only ' and \ are escaped inside the brackets.
      {keys({"it's"}), R"($['it\'s'])"},
      {keys({"\\"}), R"($['\\'])"},
      {keys({"a'\\b'"}), R"($['a\'\\b\''])"},
      {keys({"a]b"}), "$['a]b']"},
      {keys({"\"q\""}), "$['\"q\"']"},
      {keys({"a.b"}), "$['a.b']"},
  };
  // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
  for (const PathCase& c : cases)
    EXPECT_EQ(formatValuePath(c.path), c.expected);
}

struct KeyCase {
  std::string key;
  // What isPlainPathKey must answer, and so also which of the two written forms the key gets.
  bool plain;
  // Shown when the case fails. The two-letter codes in these texts are Unicode general categories,
  // such as Ll for a lowercase letter or Nd for a decimal digit.
  const char* why;
};

// The first character must be a letter, while marks and numbers count only after one: "x2" is
// plain and "2col" is not. The rows also pin the Unicode version. U+10600 from 7.0 is a letter
// here and U+08B3 from 8.0 is not, so newer character tables would change the paths shown and fail
// this test.
TEST(ValuePathText, APlainKeyIsALetterFollowedByLettersMarksAndNumbers) {
  const std::vector<KeyCase> cases = {
      {"meta", true, "ASCII letters"},
      {"blocks", true, ""},
      {"c", true, "one letter"},
      {"citationNoteNum", true, "upper and lower case"},
      {"x2", true, "a digit after the first letter"},
      {"caf\u00e9", true, "Ll beyond ASCII"},
      {"\u6807\u9898", true, "Lo"},
      {"\u01C5x", true, "Lt first"},
      {"\u02B0", true, "Lm first"},
      {"\U0001D400", true, "a letter beyond the BMP"},
      {"\U00010600", true, "Lo assigned in Unicode 7.0 (Linear A)"},
      {"e\u0301", true, "Mn after a letter"},
      {"\u0915\u093E", true, "Mc after a letter"},
      {"x\u20DD", true, "Me after a letter"},
      {"a\u0661", true, "Nd beyond ASCII after a letter"},
      {"x\u216B", true, "Nl after a letter"},
      {"x\u00B2", true, "No after a letter"},
      {"", false, "empty"},
      {"pandoc-api-version", false, "hyphen"},
      {"my-key", false, "hyphen"},
      {"x-y", false, "hyphen (Pd)"},
      {"x_y", false, "underscore (Pc) is no letter, mark or number"},
      {"_x", false, "underscore first"},
      {"2col", false, "digit first"},
      {"\u0661", false, "Nd first"},
      {"\u216B", false, "Nl first"},
      {"\u0301e", false, "mark first"},
      {"a b", false, "space"},
      {"a.b", false, "full stop"},
      {"x\u00B7", false, "middle dot (Po)"},
      {"x\u200D", false, "zero width joiner (Cf)"},
      {"\u24B6", false, "circled letter (So)"},
      {"x\U0001F600", false, "emoji (So)"},
      {"\u08B3", false, "a letter only from Unicode 8.0 on"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(isPlainPathKey(c.key), c.plain) << c.key << " (" << c.why << ")";
    // The key is pasted in without escaping, so a key with a quote or backslash does not belong in
    // this table; the escapes are covered by the path cases above.
    std::string expected = c.plain ? "$." + c.key : "$['" + c.key + "']";
    EXPECT_EQ(formatValuePath(keys({c.key})), expected) << c.why;
  }
}

// Follows a failure as it leaves nested readers: each adds its own step after the inner ones did,
// so the innermost step comes first. Adding 4, "my-key", "meta" must give the path meta, my-key,
// 4. A failure with no steps stands at the root.
TEST(ValuePathText, StepsAddedOnTheWayOutReadRootFirst) {
  ReadFailure failure = failWith("boom");
  EXPECT_EQ(formatValuePath(failure.path()), "$");
  // The type is spelled out so that the step is an index; the two calls below pass text and add
  // keys.
  failure.addOuterStep(std::size_t{4});
  failure.addOuterStep("my-key");
  failure.addOuterStep("meta");
  EXPECT_EQ(failure.path(),
            (ValuePath{PathStep::key("meta"), PathStep::key("my-key"), PathStep::index(4)}));
  EXPECT_EQ(formatValuePath(failure.path()), "$.meta['my-key'][4]");
}

TEST(ReadFailureText, IsErrorInPathColonMessage) {
  ReadFailure failure = failWith("boom");
  failure.addOuterStep(std::size_t{3});
  failure.addOuterStep("blocks");
  EXPECT_EQ(formatReadFailure(failure), "Error in $.blocks[3]: boom");
  // Dropping the steps brings the path back to "$". With an empty message the colon and the space
  // after it stay.
  failure.stepsOutward.clear();
  failure.message = "";
  EXPECT_EQ(formatReadFailure(failure), "Error in $: ");
}

// ---- Text, Bool and the kind names ----

TEST(TextFromJson, ReadsStringsAndNamesTheKindOfAnythingElse) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"("abc")", "ok abc"},
      {R"("")", "ok "},
      {R"("\u00e9\n")", "ok \u00e9\n"},
      {"{}", bad("$", "expected String, encountered Object")},
      {"[]", bad("$", "expected String, encountered Array")},
      {"1", bad("$", "expected String, encountered Number")},
      {"true", bad("$", "expected String, encountered Boolean")},
      {"false", bad("$", "expected String, encountered Boolean")},
      {"null", bad("$", "expected String, encountered Null")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readRoot(c.input, textFromJson, showText), c.expected) << c.input;
}

// Nothing is converted: the string "true", the number 0 and a list holding one boolean are all
// refused.
TEST(BoolFromJson, ReadsOnlyBooleans) {
  auto show = [](bool b) { return std::string(b ? "true" : "false"); };
  EXPECT_EQ(readRoot("true", boolFromJson, show), "ok true");
  EXPECT_EQ(readRoot("false", boolFromJson, show), "ok false");
  EXPECT_EQ(readRoot(R"("true")", boolFromJson, show),
            bad("$", "expected Bool, encountered String"));
  EXPECT_EQ(readRoot("0", boolFromJson, show), bad("$", "expected Bool, encountered Number"));
  EXPECT_EQ(readRoot("null", boolFromJson, show), bad("$", "expected Bool, encountered Null"));
  EXPECT_EQ(readRoot("[true]", boolFromJson, show), bad("$", "expected Bool, encountered Array"));
}

// These names follow "encountered" in messages. What follows "expected" is the reader's own
// wording and can differ: the boolean reader says Bool where the kind is called Boolean.
TEST(JsonKindName, NamesEveryKind) {
  EXPECT_EQ(jsonKindName(JsonKind::Object), "Object");
  EXPECT_EQ(jsonKindName(JsonKind::Array), "Array");
  EXPECT_EQ(jsonKindName(JsonKind::String), "String");
  EXPECT_EQ(jsonKindName(JsonKind::Number), "Number");
  EXPECT_EQ(jsonKindName(JsonKind::Boolean), "Boolean");
  EXPECT_EQ(jsonKindName(JsonKind::Null), "Null");
}

// ---- Int ----

const std::string kIntFailure = "Int is either floating or will cause over or underflow: ";

struct IntCase {
  std::string input;
  std::string expected;  // "ok <value>" or the whole failure text
};

// Takes the number as the message shows it, not as it was typed: input 0.05 is shown as 5.0e-2.
// The path is the root because the inputs using this are bare values.
std::string intFails(std::string_view shown) {
  return bad("$", kIntFailure + std::string(shown));
}

// What counts is the value, not the spelling: 100e-2 is the integer 1, and so is a 1 with 999,999
// zeros and the exponent -999999. The limits need exact arithmetic, since 9223372036854775807 has
// no exact double. The lowest value, -9223372036854775808, has a magnitude one above the highest,
// so reading the digits as a positive 64-bit integer and then negating would overflow.
TEST(IntFromJson, AcceptsExactIntegersInSixtyFourBits) {
  const std::vector<IntCase> cases = {
      {"1", "ok 1"},
      {"-0", "ok 0"},
      {"0.0", "ok 0"},
      {"-0.0e-5", "ok 0"},
      {"2.0", "ok 2"},
      {"1e2", "ok 100"},
      {"1E+2", "ok 100"},
      {"100e-2", "ok 1"},
      {"0.1e1", "ok 1"},
      {"1e18", "ok 1000000000000000000"},
      {"9e18", "ok 9000000000000000000"},
      {"9223372036854775807", "ok 9223372036854775807"},
      {"-9.223372036854775808e18", "ok -9223372036854775808"},
      {"-9223372036854775808", "ok -9223372036854775808"},
      {"-9223372036854775808.000", "ok -9223372036854775808"},
      {"9223372036854775807000e-3", "ok 9223372036854775807"},
      // More than 19 digits written, but an integer in range.
      {"100000000000000000000e-20", "ok 1"},
      {"1" + repeated('0', 999'999) + "e-999999", "ok 1"},
      // Leading zeros in the exponent count for nothing.
      {"1e0000000000000000000000005", "ok 100000"},
      // Zero stays zero whatever its exponent.
      {"0e1000000000000000000000000000000", "ok 0"},
      {"0e-1000000000000000000000000000000", "ok 0"},
  };
  for (const IntCase& c : cases)
    EXPECT_EQ(readRoot(c.input, intFromJson, showInt), c.expected) << c.input;
}

// The message shows a normalised number, so 1e19 and 10000000000000000000 give the same text.
// Fractions and range errors share one wording, while a value of another kind gets the "expected
// Int" wording instead.
TEST(IntFromJson, RefusesFractionsAndOutOfRangeValuesShowingTheNumber) {
  const std::vector<IntCase> cases = {
      {"1.5", intFails("1.5")},
      {"-1.5", intFails("-1.5")},
      {"0.05", intFails("5.0e-2")},
      {"-1e-2", intFails("-1.0e-2")},
      {"12345678.5", intFails("1.23456785e7")},
      {"9223372036854775808", intFails("9.223372036854775808e18")},
      {"-9223372036854775809", intFails("-9.223372036854775809e18")},
      {"1e19", intFails("1.0e19")},
      {"10000000000000000000", intFails("1.0e19")},
      // 2^64 and 2^64 + 1 would wrap around to small values in 64 unsigned bits.
      {"18446744073709551616", intFails("1.8446744073709551616e19")},
      {"18446744073709551617", intFails("1.8446744073709551617e19")},
      {"1e400", intFails("1.0e400")},
      {"1.0e-400", intFails("1.0e-400")},
      {R"("1")", bad("$", "expected Int, encountered String")},
      {"null", bad("$", "expected Int, encountered Null")},
      {"true", bad("$", "expected Int, encountered Boolean")},
      {"[1]", bad("$", "expected Int, encountered Array")},
      {"{}", bad("$", "expected Int, encountered Object")},
  };
  for (const IntCase& c : cases)
    EXPECT_EQ(readRoot(c.input, intFromJson, showInt), c.expected) << c.input;
}

// value = 0.d1..dk x 10^E is shown with the exponent E - 1, even far beyond 64 bits.
TEST(IntFromJson, AnswersAbsurdNumbersWithTheirExactExponent) {
  const std::string nines = repeated('9', 1'000'000);
  const std::string millionDigits = "1" + repeated('0', 999'999);
  // The exponent shown combines the written exponent with the position of the decimal point. For
  // 123.45e1000000000000000000000000000000 the point moves two places left, so the last digit of
  // the exponent becomes 2. That sum does not fit in 64 bits and still has to come out exact.
  const std::vector<IntCase> cases = {
      {nines, intFails("9." + repeated('9', 999'999) + "e999999")},
      {"-" + nines, intFails("-9." + repeated('9', 999'999) + "e999999")},
      {millionDigits, intFails("1.0e999999")},
      {"0." + repeated('0', 999'999) + "5", intFails("5.0e-1000000")},
      {"1e999999999999999999", intFails("1.0e999999999999999999")},
      {"1e-999999999999999999", intFails("1.0e-999999999999999999")},
      {"1e1000000000000000000", intFails("1.0e1000000000000000000")},
      {"1e-1000000000000000000", intFails("1.0e-1000000000000000000")},
      {"1e1000000000000000000000000000000", intFails("1.0e1000000000000000000000000000000")},
      {"1e-1000000000000000000000000000000", intFails("1.0e-1000000000000000000000000000000")},
      {"-2.5e-1000000000000000000000000000000", intFails("-2.5e-1000000000000000000000000000000")},
      {"123.45e1000000000000000000000000000000",
       intFails("1.2345e1000000000000000000000000000002")},
  };
  // The label is cut to 60 characters because some inputs are a million digits long.
  for (const IntCase& c : cases)
    EXPECT_EQ(readRoot(c.input, intFromJson, showInt), c.expected) << c.input.substr(0, 60);
}

// The exponent meant is E in 0.d1..dk x 10^E. 0.1 has E = 0 and 9999999 has E = 7, so both stay
// fixed; 0.05 has E = -1 and 1e7 has E = 8, so both are shown with an exponent. In either form at
// least one digit follows the point (100 gives 100.0), and trailing zeros are dropped (2.50 gives
// 2.5).
TEST(FormatNumberForMessage, UsesFixedFormOnlyForExponentsZeroToSeven) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"1.5", "1.5"},
      {"0.5", "0.5"},
      {"0.1", "0.1"},
      {"123.25", "123.25"},
      {"-1.5", "-1.5"},
      {"2.50", "2.5"},
      {"2.5", "2.5"},
      {"0.05", "5.0e-2"},
      {"-0.05", "-5.0e-2"},
      {"100", "100.0"},
      {"1000000", "1000000.0"},
      {"9999999", "9999999.0"},
      {"1234567.5", "1234567.5"},
      {"1e7", "1.0e7"},
      {"10000000.5", "1.00000005e7"},
      {"12345678.5", "1.23456785e7"},
      {"1e400", "1.0e400"},
      {"9223372036854775808", "9.223372036854775808e18"},
      {"1.0e-400", "1.0e-400"},
      {"1e1000000000000000000000000000000", "1.0e1000000000000000000000000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatNumberForMessage(number(c.input)), c.expected) << c.input;
}

// ---- Double ----

struct DoubleCase {
  std::string input;
  // Compared bit by bit, so the sign of a zero written here matters.
  double expected;
};

// Comparing bits tells 0.0 from -0.0, which == treats as equal.
std::uint64_t bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even
// 9007199254740992; one more nonzero digit far behind the point tips it up to 9007199254740994. So
// no digit may be dropped before rounding. A written zero loses its minus sign, but a negative
// number too small for a double keeps it: -0.0 gives 0.0 and -1e-400 gives -0.0.
TEST(DoubleFromJson, ReadsTheNearestDoubleTiesToEven) {
  // A number too large for a double is no failure: it reads as infinity with the number's sign.
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<DoubleCase> cases = {
      {"0", 0.0},
      {"-0", 0.0},
      {"-0.0", 0.0},  // no negative zero is written this way
      {"0.1", 0.1},
      {"123.25", 123.25},
      {"-1.5", -1.5},
      {"1e23", 1e23},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993.000000000000000000000000000000000000000001", 9007199254740994.0},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623158e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", inf},
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      {"5e-324", std::numeric_limits<double>::denorm_min()},
      {"3e-324", std::numeric_limits<double>::denorm_min()},
      {"-5e-324", -std::numeric_limits<double>::denorm_min()},
      {"2e-324", 0.0},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"-1e-399", -0.0},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e399", inf},
      {"1e401", inf},
      {"-1e401", -inf},
      {"1e-402", 0.0},
      {"-1e-402", -0.0},
      {"1e1000000000000000000000000000000", inf},
      {"-1e1000000000000000000000000000000", -inf},
      {"1e-1000000000000000000000000000000", 0.0},
      {"-1e-1000000000000000000000000000000", -0.0},
      {"1e1000000000000000000", inf},
      {"-1e-1000000000000000000", -0.0},
      {repeated('9', 1'000'000), inf},
      {"-0." + repeated('0', 999'999) + "1", -0.0},
      {"0." + repeated('3', 1'000'000), 1.0 / 3.0},
  };
  for (const DoubleCase& c : cases) {
    JsonValue value = parse(c.input);
    auto read = doubleFromJson(value);
    // Stops the test here on a failed read, since the next lines use the value.
    ASSERT_TRUE(read) << c.input.substr(0, 60);
    EXPECT_EQ(bits(*read), bits(c.expected))
        << c.input.substr(0, 60) << " read as " << *read << ", expected " << c.expected;
  }
}

// multiplier * 2^-n written out exactly in decimal: multiplier * 5^n * 10^-n.
std::string exactBinaryFraction(unsigned multiplier, std::size_t n) {
  // The digits of a whole number, multiplied by 5 n times in decimal text because 5^1075 fits no
  // built-in integer. For multiplier 3 and n = 2 they go 3, 15, 75, and the result is 0.75, which
  // is 3/4.
  std::string digits = std::to_string(multiplier);
  for (std::size_t i = 0; i < n; ++i) {
    int carry = 0;
    // Runs from the last digit to the first, as in multiplication by hand. For 25 the 5 gives 25,
    // so write 5 and carry 2; the 2 gives 12, so write 2 and carry 1, which becomes the new first
    // digit of 125.
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
      int product = (*d - '0') * 5 + carry;
      *d = static_cast<char>('0' + product % 10);
      carry = product / 10;
    }
    // The carry is at most 4, since 9 * 5 + 4 = 49, so a single new digit is enough.
    if (carry > 0) digits.insert(digits.begin(), static_cast<char>('0' + carry));
  }
  // Pads to exactly n decimal places. The fraction must be below 1, so that there are no more than
  // n digits; otherwise the unsigned subtraction would wrap around. For multiplier 1 and n = 1075
  // there are 752 digits behind 323 zeros, about 2.47e-324.
  return "0." + repeated('0', n - digits.size()) + digits;
}

// Halfway between two subnormals, exactly: the one with the even last bit wins.
TEST(DoubleFromJson, BreaksExactTiesBetweenSubnormalsToEven) {
  constexpr double tiny = std::numeric_limits<double>::denorm_min();  // 2^-1074
  // 2^-1075 is half of `tiny`, so an odd multiplier lies exactly between two neighbours: 3 is 1.5
  // tiny and goes up to 2, 5 is 2.5 tiny and goes down to 2, 7 is 3.5 tiny and goes up to 4. The
  // added "1" puts the third input just above the tie, so it must round up to 1 tiny instead of
  // going to zero.
  const std::vector<DoubleCase> cases = {
      {exactBinaryFraction(1, 1075), 0.0},
      {"-" + exactBinaryFraction(1, 1075), -0.0},
      {exactBinaryFraction(1, 1075) + "1", tiny},
      {exactBinaryFraction(3, 1075), 2 * tiny},
      {exactBinaryFraction(5, 1075), 2 * tiny},
      {exactBinaryFraction(7, 1075), 4 * tiny},
      {"-" + exactBinaryFraction(7, 1075), -4 * tiny},
  };
  for (const DoubleCase& c : cases) {
    JsonValue value = parse(c.input);
    auto read = doubleFromJson(value);
    ASSERT_TRUE(read);
    EXPECT_EQ(bits(*read), bits(c.expected))
        << c.input.substr(0, 12) << "... read as " << *read << ", expected " << c.expected;
  }
}

TEST(DoubleFromJson, ReadsNullAsNaNAndRefusesOtherKinds) {
  // A default-constructed value stands for null here. The result needs isnan because NaN compares
  // unequal even to itself.
  JsonValue null;
  auto read = doubleFromJson(null);
  ASSERT_TRUE(read);
  EXPECT_TRUE(std::isnan(*read));
  auto show = [](double d) { return std::to_string(d); };
  EXPECT_EQ(readRoot(R"("1.5")", doubleFromJson, show),
            bad("$", "expected Double, encountered String"));
  EXPECT_EQ(readRoot("[]", doubleFromJson, show), bad("$", "expected Double, encountered Array"));
  EXPECT_EQ(readRoot("false", doubleFromJson, show),
            bad("$", "expected Double, encountered Boolean"));
}

// ---- Lists, tuples and maps ----

std::string showTexts(const std::vector<std::string>& texts) {
  // The angle brackets keep an empty string visible: a list of one empty string gives <>, an empty
  // list gives nothing.
  std::string out;
  for (const std::string& text : texts)
    out += "<" + text + ">";
  return out;
}

// The "[a]" in the message is fixed text for a list of anything and does not name the element
// type. Null is refused and not taken for an empty list.
TEST(ListFromJson, ReadsEachElementAtItsIndex) {
  auto texts = [](JsonValue& v) { return listFromJson(v, textFromJson); };
  EXPECT_EQ(readRoot(R"(["a", "", "b"])", texts, showTexts), "ok <a><><b>");
  EXPECT_EQ(readRoot("[]", texts, showTexts), "ok ");
  EXPECT_EQ(readRoot(R"("ab")", texts, showTexts), bad("$", "expected [a], encountered String"));
  EXPECT_EQ(readRoot(R"({"0": "a"})", texts, showTexts),
            bad("$", "expected [a], encountered Object"));
  EXPECT_EQ(readRoot("null", texts, showTexts), bad("$", "expected [a], encountered Null"));
  // The lowest failing index is the one reported.
  EXPECT_EQ(readRoot(R"(["a", 1, null])", texts, showTexts),
            bad("$[1]", "expected String, encountered Number"));
  EXPECT_EQ(readRoot(R"([[], "a"])", texts, showTexts),
            bad("$[0]", "expected String, encountered Array"));

  // A list reader is itself an element reader. Each level adds its index to a failure from below,
  // which gives $[1][1] for the second element of the second list.
  auto nested = [&](JsonValue& v) { return listFromJson(v, texts); };
  auto showNested = [](const std::vector<std::vector<std::string>>& lists) {
    std::string out;
    for (const auto& list : lists)
      out += "[" + showTexts(list) + "]";
    return out;
  };
  EXPECT_EQ(readRoot(R"([["a"], [], ["b", "c"]])", nested, showNested), "ok [<a>][][<b><c>]");
  EXPECT_EQ(readRoot(R"([["a"], ["b", true]])", nested, showNested),
            bad("$[1][1]", "expected String, encountered Boolean"));

  JsonValue value = parse(R"(["a", 2])");
  // readAtStep puts a step in front of whatever path the inner failure already has, so the key
  // comes before the index that the list reader added.
  auto read = readAtStep(
      "my-key", [](JsonValue& v) { return listFromJson(v, textFromJson); }, value);
  ASSERT_FALSE(read);
  EXPECT_EQ(formatReadFailure(read.failure()),
            bad("$['my-key'][1]", "expected String, encountered Number"));
}

TEST(TupleFromJson, ChecksKindThenLengthThenComponentsInOrder) {
  auto pair = [](JsonValue& v) { return tupleFromJson(v, textFromJson, textFromJson); };
  auto showPair = [](const std::tuple<std::string, std::string>& t) {
    return std::get<0>(t) + "|" + std::get<1>(t);
  };
  auto triple = [](JsonValue& v) {
    return tupleFromJson(v, textFromJson, intFromJson, boolFromJson);
  };
  auto showTriple = [](const std::tuple<std::string, std::int64_t, bool>& t) {
    return std::get<0>(t) + "|" + std::to_string(std::get<1>(t)) + "|" +
           (std::get<2>(t) ? "true" : "false");
  };
  // Five equal components check the longest shape used here, where the message has to name the
  // letters a to e.
  auto five = [](JsonValue& v) {
    return tupleFromJson(v, intFromJson, intFromJson, intFromJson, intFromJson, intFromJson);
  };
  auto showFive = [](const auto& t) {
    // Writes every component followed by a comma, the last one included, hence the trailing comma
    // in the expected "1,2,3,4,5,".
    return std::apply([](auto... n) { return ((std::to_string(n) + ",") + ...); }, t);
  };

  EXPECT_EQ(readRoot(R"(["a", "b"])", pair, showPair), "ok a|b");
  EXPECT_EQ(readRoot(R"(["a", 2, true])", triple, showTriple), "ok a|2|true");
  EXPECT_EQ(readRoot("[1, 2, 3, 4, 5]", five, showFive), "ok 1,2,3,4,5,");

  // The kind comes first, named by the tuple's size.
  EXPECT_EQ(readRoot("{}", pair, showPair), bad("$", "expected (a, b), encountered Object"));
  EXPECT_EQ(readRoot("{}", triple, showTriple), bad("$", "expected (a, b, c), encountered Object"));
  EXPECT_EQ(readRoot("{}", five, showFive),
            bad("$", "expected (a, b, c, d, e), encountered Object"));
  EXPECT_EQ(readRoot(R"("ab")", pair, showPair), bad("$", "expected (a, b), encountered String"));
  EXPECT_EQ(readRoot("null", pair, showPair), bad("$", "expected (a, b), encountered Null"));
  // Then the length, before any component is looked at.
  EXPECT_EQ(readRoot(R"(["a"])", pair, showPair),
            bad("$", "cannot unpack array of length 1 into a tuple of length 2"));
  EXPECT_EQ(readRoot("[1, 2, 3]", pair, showPair),
            bad("$", "cannot unpack array of length 3 into a tuple of length 2"));
  EXPECT_EQ(readRoot("[]", five, showFive),
            bad("$", "cannot unpack array of length 0 into a tuple of length 5"));
  // The fifth element is also of the wrong kind, but the length is what gets reported.
  EXPECT_EQ(readRoot(R"([1, 2, 3, 4, "x", 6])", five, showFive),
            bad("$", "cannot unpack array of length 6 into a tuple of length 5"));
  // Then the components in order: the first wrong one is reported.
  EXPECT_EQ(readRoot("[1, 2]", pair, showPair), bad("$[0]", "expected String, encountered Number"));
  EXPECT_EQ(readRoot(R"(["a", 2])", pair, showPair),
            bad("$[1]", "expected String, encountered Number"));
  EXPECT_EQ(readRoot(R"([1, 1.5, "x"])", triple, showTriple),
            bad("$[0]", "expected String, encountered Number"));
  // Built from kIntFailure directly, since intFails would place the failure at the root and not at
  // $[1].
  EXPECT_EQ(readRoot(R"(["a", 1.5, "x"])", triple, showTriple), bad("$[1]", kIntFailure + "1.5"));
  EXPECT_EQ(readRoot(R"(["a", 1, "x"])", triple, showTriple),
            bad("$[2]", "expected Bool, encountered String"));
  EXPECT_EQ(readRoot(R"([1, 2, 3, "4", "5"])", five, showFive),
            bad("$[3]", "expected Int, encountered String"));
}

// Writes the entries in the order they come, without sorting, so the expected strings also check
// the order that the map reader returns.
std::string showMap(const std::vector<std::pair<std::string, std::string>>& map) {
  std::string out;
  for (const auto& [key, value] : map)
    out += key + "=" + value + ";";
  return out;
}

// Every member must be text, so a member holding a number, null or a list is a bad one, and the
// path of the failure tells which bad member was met first.
auto textMap = [](JsonValue& v) { return mapFromJson(v, textFromJson); };

// Rebuilds the rank by which members are visited, so that the tests can confirm what they assume
// about their chosen keys before relying on it.
std::uint32_t orderOf(std::string_view key) {
  return memberOrderKey(keyHash(key));
}

// The result is ordered by key, with the empty key first, whatever the order in the text. The
// order in which members are read is a different one and shows only in failures.
TEST(MapFromJson, ReadsObjectsIntoEntriesOrderedByKey) {
  EXPECT_EQ(readRoot(R"({"title": "t", "date": "d", "author": "a", "": "e"})", textMap, showMap),
            "ok =e;author=a;date=d;title=t;");
  EXPECT_EQ(readRoot("{}", textMap, showMap), "ok ");
  EXPECT_EQ(readRoot("[]", textMap, showMap), bad("$", "expected Map k v, encountered Array"));
  EXPECT_EQ(readRoot("null", textMap, showMap), bad("$", "expected Map k v, encountered Null"));
  EXPECT_EQ(readRoot(R"("x")", textMap, showMap), bad("$", "expected Map k v, encountered String"));
  EXPECT_EQ(readRoot(R"({"my-key": 1})", textMap, showMap),
            bad("$['my-key']", "expected String, encountered Number"));
}

TEST(MapFromJson, ReportsTheBadMemberFirstInMemberOrderWhateverTheTextOrder) {
  // "date" comes before "title" in member order, though after it in key order.
  ASSERT_LT(orderOf("date"), orderOf("title"));
  EXPECT_EQ(readRoot(R"({"date": 1, "title": 2})", textMap, showMap),
            bad("$.date", "expected String, encountered Number"));
  EXPECT_EQ(readRoot(R"({"title": 2, "date": 1})", textMap, showMap),
            bad("$.date", "expected String, encountered Number"));
  // And "title" before "a-b", though after it in text and in key order.
  ASSERT_LT(orderOf("title"), orderOf("a-b"));
  EXPECT_EQ(readRoot(R"({"a-b": null, "title": [], "ok": "x"})", textMap, showMap),
            bad("$.title", "expected String, encountered Array"));
}

TEST(MapFromJson, MembersOfEqualHashComeInReverseTextOrder) {
  // The test means something only while these two keys collide. If the hash changes, it stops
  // here, and another colliding pair has to be found.
  ASSERT_EQ(keyHash("fapxe"), keyHash("hebda"));
  // Both members are bad and their hashes tie, so the later one in the text is read first and
  // reported. Swapping them in the next check swaps the answer.
  EXPECT_EQ(readRoot(R"({"fapxe": 1, "hebda": 2})", textMap, showMap),
            bad("$.hebda", "expected String, encountered Number"));
  EXPECT_EQ(readRoot(R"({"hebda": 2, "fapxe": 1})", textMap, showMap),
            bad("$.fapxe", "expected String, encountered Number"));
  // With both members good the tie leaves no trace: the entries come out by key.
  EXPECT_EQ(readRoot(R"({"hebda": "2", "fapxe": "1"})", textMap, showMap), "ok fapxe=1;hebda=2;");
}

// ---- Members ----

TEST(RequiredMember, FailsAtTheObjectsPathWhenAbsentAndReadsNullOtherwise) {
  JsonValue value = parse(R"({"meta": {}, "n": null, "x": "y"})");
  // Refers to the object inside `value`, which therefore has to outlive every read below.
  JsonObject& object = *value.asObject();
  // The object standing at "$.doc".
  auto inDoc = [&](std::string_view key, auto reader) {
    // The inner function ignores the value it is handed and reads from `object`; readAtStep serves
    // only to put "doc" in front of the path. A missing member is then reported at $.doc, the
    // object that lacks it, while a bad member is reported at its own path, such as $.doc.n.
    return readAtStep(
        "doc", [&](JsonValue&) { return requiredMember(object, key, reader); }, value);
  };

  auto absent = inDoc("blocks", textFromJson);
  ASSERT_FALSE(absent);
  EXPECT_EQ(formatReadFailure(absent.failure()), bad("$.doc", "key \"blocks\" not present"));
  auto absentAtRoot = requiredMember(object, "pandoc-api-version", textFromJson);
  ASSERT_FALSE(absentAtRoot);
  EXPECT_EQ(formatReadFailure(absentAtRoot.failure()),
            bad("$", "key \"pandoc-api-version\" not present"));

  // A null member is present: the reader decides.
  auto nullText = inDoc("n", textFromJson);
  ASSERT_FALSE(nullText);
  EXPECT_EQ(formatReadFailure(nullText.failure()),
            bad("$.doc.n", "expected String, encountered Null"));
  // The same null that the text reader refused is accepted by the double reader as NaN, so
  // requiredMember gives null no meaning of its own.
  auto nullDouble = inDoc("n", doubleFromJson);
  ASSERT_TRUE(nullDouble);
  EXPECT_TRUE(std::isnan(*nullDouble));

  auto present = inDoc("x", textFromJson);
  ASSERT_TRUE(present);
  EXPECT_EQ(*present, "y");
  auto wrong = inDoc("meta", textFromJson);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(formatReadFailure(wrong.failure()),
            bad("$.doc.meta", "expected String, encountered Object"));
}

// The result has two layers: the outer one tells whether reading succeeded, the inner one whether
// there is a value. Absence is a success with an empty inner layer, so each check looks at the
// outer layer before the inner.
TEST(OptionalMember, GivesNoValueForAbsentOrNullAndReadsAnythingElse) {
  JsonValue value = parse(R"({"n": null, "x": "y", "five": 5})");
  JsonObject& object = *value.asObject();

  auto absent = optionalMember(object, "missing", textFromJson);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  auto null = optionalMember(object, "n", textFromJson);
  ASSERT_TRUE(null);
  EXPECT_FALSE(null->has_value());
  // Null means absent even to a reader that would accept null.
  auto nullDouble = optionalMember(object, "n", doubleFromJson);
  ASSERT_TRUE(nullDouble);
  EXPECT_FALSE(nullDouble->has_value());

  auto present = optionalMember(object, "x", textFromJson);
  ASSERT_TRUE(present);
  ASSERT_TRUE(present->has_value());
  EXPECT_EQ(**present, "y");
  // Being optional does not excuse a wrong kind: a present member that cannot be read is a failure
  // at its own path, not an absent value.
  auto wrong = optionalMember(object, "five", textFromJson);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(formatReadFailure(wrong.failure()),
            bad("$.five", "expected String, encountered Number"));
}

}  // namespace
}  // namespace kestavorni
