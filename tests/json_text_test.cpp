/*
 * Checks reading JSON text, hashing and ordering member names, and writing values back as text.
 * Most reading tests go through one path: text is parsed, the result is turned by outcome() into a
 * compact rewrite or "!" and a message, and that string is compared with the expected one. A
 * reading check of this kind therefore also depends on the writer and on member order. One table
 * of grammar cases serves both the whole-text test and the tests that cut the text into pieces.
 * Small sources and sinks defined here stand in for input that fails or arrives in parts and for
 * output that refuses bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "json/json_text.hpp"

namespace kestavorni {
namespace {

namespace msg = parse_message;

// Hands out the text in pieces of the given sizes (cycling), to show that where pieces begin
// and end never matters.
class PieceSource final : public ByteSource {
 public:
  // The text is only viewed, so it must outlive the source. The sizes must not be empty, because
  // read() takes a remainder by their count, and none may be 0, because a read of 0 bytes is also
  // what the end of the text looks like.
  PieceSource(std::string_view text, std::vector<std::size_t> sizes)
      : text_(text), sizes_(std::move(sizes)) {}
  std::ptrdiff_t read(char* into, std::size_t capacity) override {
    // The smallest of the three wins: with 3 bytes left, room for 4096 and a piece size of 5, the
    // read gives 3. Once the text is used up the minimum is 0, which reports the end.
    std::size_t size = std::min({capacity, text_.size(), sizes_[next_++ % sizes_.size()]});
    std::memcpy(into, text_.data(), size);
    text_.remove_prefix(size);
    ++reads;
    return static_cast<std::ptrdiff_t>(size);
  }
  // Bytes not yet handed out; a test compares this with the text's length to see how far the
  // parser read.
  std::size_t remaining() const { return text_.size(); }
  int reads = 0;

 private:
  std::string_view text_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
};

// The outcome as text: the compact rewrite of the value, or "!" and the message.
std::string outcome(const ParseResult& result) {
  // Compact JSON cannot begin with "!", so a failure can never be equal to the rewrite of a value,
  // and one string comparison covers both outcomes.
  if (const auto* failure = std::get_if<ParseFailure>(&result))
    return std::string("!").append(failure->message);
  return writeJsonText(std::get<JsonValue>(result));
}

std::string parsed(std::string_view text) {
  return outcome(parseJsonText(text));
}
// Builds the same form as outcome() gives a failure, so the tables can name message constants
// instead of repeating their wording.
std::string failure(std::string_view message) {
  return std::string("!").append(message);
}

// The input is a std::string and not a C string so that a case can hold a NUL byte, as the
// two-byte input of "1" and NUL does.
struct TextCase {
  std::string input;
  std::string expected;  // compact text, or "!" + message
};

// Expected texts are in the writer's form, not the input's: "1E+2" comes back as "100" and "1.50"
// as "1.5". A change to number formatting, escaping or member order can therefore break cases here
// although the parser is unchanged.
std::vector<TextCase> grammarCases() {
  return {
      // Whitespace and the whole text.
      {"", failure(msg::kNotEnoughInput)},
      {" \t\r\n", failure(msg::kNotEnoughInput)},
      {"\f1", failure(msg::kNotAValue)},
      {"\xEF\xBB\xBF{}", failure(msg::kNotAValue)},
      {"{}  ", "{}"},
      {"  []\r\n", "[]"},
      {"{}x", failure(msg::kTrailingInput)},
      {"{} {}", failure(msg::kTrailingInput)},
      {"1 2", failure(msg::kTrailingInput)},
      {"[]]", failure(msg::kTrailingInput)},
      {std::string("1\0", 2), failure(msg::kTrailingInput)},
      // Any value may stand at the top.
      {"\"a\"", "\"a\""},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"nulll", failure(msg::kTrailingInput)},
      {"tru1", failure(msg::kBadWord)},
      {"falsx", failure(msg::kBadWord)},
      {"nil", failure(msg::kBadWord)},
      {"True", failure(msg::kNotAValue)},
      {"tr", failure(msg::kNotEnoughInput)},
      {"nul", failure(msg::kNotEnoughInput)},
      {"NaN", failure(msg::kNotAValue)},
      // Arrays and objects.
      {"[1,]", failure(msg::kNotAValue)},
      {"[,1]", failure(msg::kNotAValue)},
      {"[1 2]", failure(msg::kUnexpectedByte)},
      {"[1", failure(msg::kNotEnoughInput)},
      {"[1,", failure(msg::kNotEnoughInput)},
      {"[", failure(msg::kNotEnoughInput)},
      {"{", failure(msg::kNotEnoughInput)},
      {"{a:1}", failure(msg::kUnexpectedByte)},
      {"{\"a\":1,}", failure(msg::kUnexpectedByte)},
      {"{\"a\":1 \"b\":2}", failure(msg::kUnexpectedByte)},
      {"{\"a\" 1}", failure(msg::kNoColon)},
      {"{\"a\",1}", failure(msg::kNoColon)},
      {"{\"a\"", failure(msg::kNotEnoughInput)},
      {"{\"a\":", failure(msg::kNotEnoughInput)},
      {"{\"a\":}", failure(msg::kNotAValue)},
      {"{\"a\":1,", failure(msg::kNotEnoughInput)},
      {" [ 1 , { \"a\" : [ ] } ] ", "[1,{\"a\":[]}]"},
      // Duplicate names: the first wins, later ones must still be valid.
      {"{\"t\":\"Str\",\"c\":\"a\",\"c\":\"b\"}", "{\"t\":\"Str\",\"c\":\"a\"}"},
      {"{\"c\":1,\"c\":}", failure(msg::kNotAValue)},
      {"{\"c\":1,\"c\":\"\\x\"}", failure(msg::kBadString)},
      // Numbers.
      {"1E+2", "100"},
      {"1e-2", "1.0e-2"},
      {"1e007", "10000000"},
      {"-0", "0"},
      {"0.5", "0.5"},
      {"1.50", "1.5"},
      {"-0.0", "0.0"},
      {"01", failure(msg::kLeadingZero)},
      {"-01", failure(msg::kLeadingZero)},
      {"00", failure(msg::kLeadingZero)},
      {"00.5", failure(msg::kLeadingZero)},
      {"+1", failure(msg::kNotAValue)},
      {".5", failure(msg::kNotAValue)},
      {"-a", failure(msg::kNoDigits)},
      {"-.5", failure(msg::kNoDigits)},
      {"- 1", failure(msg::kNoDigits)},
      {"1.e5", failure(msg::kNoDigits)},
      {"1.x", failure(msg::kNoDigits)},
      {"1.", failure(msg::kNotEnoughInput)},
      {"-", failure(msg::kNotEnoughInput)},
      {"1e", failure(msg::kTrailingInput)},
      {"1e+", failure(msg::kTrailingInput)},
      {"[1e]", failure(msg::kUnexpectedByte)},
      {"[1E-x]", failure(msg::kUnexpectedByte)},
      // Strings.
      {"\"a\tb\nc\x1f\x7f/\"", "\"a\\tb\\nc\\u001f\x7f/\""},
      {"\"\\u00e9\"", "\"\xC3\xA9\""},
      {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
      {"\"\\/\\b\\f\\\"\\\\\"", "\"/\\u0008\\u000c\\\"\\\\\""},
      {"\"\\u0000\"", "\"\\u0000\""},
      {"\"\\u001B\"", "\"\\u001b\""},
      {"\"\\ud83d\"", failure(msg::kBadString)},
      {"\"\\ude00\"", failure(msg::kBadString)},
      {"\"\\ud83d\\u0041\"", failure(msg::kBadString)},
      {"\"\\ud83dx\"", failure(msg::kBadString)},
      {"\"\\u12\"", failure(msg::kBadString)},
      {"\"\\u12G4\"", failure(msg::kBadString)},
      {"\"\\x\"", failure(msg::kBadString)},
      {"\"\xC0\x80\"", failure(msg::kBadString)},
      {"\"\xED\xA0\x80\"", failure(msg::kBadString)},
      {"\"\xF4\x90\x80\x80\"", failure(msg::kBadString)},
      {"\"\xF5\"", failure(msg::kBadString)},
      {"\"\x80\"", failure(msg::kBadString)},
      {"\"\xC3\"", failure(msg::kBadString)},
      {"\"\xE2\x82\"", failure(msg::kBadString)},
      {"{\"\xFF\":1}", failure(msg::kBadString)},
      // The extent of a string comes first: unclosed is "not enough input" even when undecodable.
      {"\"abc", failure(msg::kNotEnoughInput)},
      {"\"\xFF", failure(msg::kNotEnoughInput)},
      {"\"\\x", failure(msg::kNotEnoughInput)},
      {"\"\\", failure(msg::kNotEnoughInput)},
      {"\"\\u12\\\"", failure(msg::kNotEnoughInput)},
      {"\"\\ud83d\\\"\"", failure(msg::kBadString)},
      {"\"\xC3\\\"\"", failure(msg::kBadString)},
  };
}

TEST(ParseJsonText, FollowsTheGrammarAndItsMessages) {
  for (const TextCase& c : grammarCases())
    EXPECT_EQ(parsed(c.input), c.expected) << "input: " << c.input;
}

TEST(ParseJsonText, OutcomeDoesNotDependOnPieceBoundaries) {
  // The fixed seed gives the same piece sizes on each run, so a failure can be repeated.
  std::mt19937 random(20261221);
  for (const TextCase& c : grammarCases()) {
    // One-byte pieces put a boundary at each possible place, including inside words, escapes,
    // surrogate pairs and UTF-8 sequences.
    PieceSource bytes(c.input, {1});
    EXPECT_EQ(outcome(parseJsonText(bytes)), c.expected) << "1-byte pieces of: " << c.input;
    for (int round = 0; round < 5; ++round) {
      // Seven sizes from 1 to 5 are used in a cycle. The 1 added to the remainder keeps 0 out,
      // which would end the input early.
      std::vector<std::size_t> sizes(7);
      for (auto& size : sizes)
        size = 1 + random() % 5;
      PieceSource pieces(c.input, sizes);
      EXPECT_EQ(outcome(parseJsonText(pieces)), c.expected) << "random pieces of: " << c.input;
    }
  }
}

TEST(ParseJsonText, ReadsNothingAfterTheFailingPiece) {
  // In pieces of 4 the parser gets "[1,2" and then ",x" with two spaces. The bad byte is in the
  // second piece, so exactly 8 bytes may have been taken and the other 99 of the 107 must remain.
  std::string text = "[1,2,x" + std::string(100, ' ') + "]";
  PieceSource source(text, {4});
  EXPECT_EQ(outcome(parseJsonText(source)), failure(msg::kNotAValue));
  EXPECT_EQ(source.remaining(), text.size() - 8);
}

TEST(ParseJsonText, ASourceFailureIsNotMistakenForTheEnd) {
  class FailingSource final : public ByteSource {
   public:
    std::ptrdiff_t read(char* into, std::size_t) override {
      // The first read delivers "123" and the next one fails. "123" is a complete number, so a
      // parser that took -1 for the end would return a value instead of a failure.
      if (calls++ > 0) return -1;
      std::memcpy(into, "123", 3);
      return 3;
    }
    int calls = 0;
  } source;
  ParseResult result = parseJsonText(source);
  ASSERT_TRUE(std::holds_alternative<ParseFailure>(result));
  EXPECT_TRUE(std::get<ParseFailure>(result).sourceFailed);
}

// A number is its digits times ten to the exponent, kept as written apart from leading zeros.
// "1.50" stays 150 with -2, "0.2e1" becomes 2 with -1 + 1 = 0, and "-12.5E+3" becomes 125 with -1
// + 3 = 2. Zero has no digits at all but keeps its sign.
TEST(ParseJsonText, HoldsNumbersExactly) {
  struct Case {
    std::string text;
    bool negative;
    std::string digits;
    std::int64_t exponent;
  };
  std::vector<Case> cases = {
      {"1.50", false, "150", -2},
      {"15e-1", false, "15", -1},
      {"0.2e1", false, "2", 0},
      {"-0", true, "", 0},
      {"-12.5E+3", true, "125", 2},
      {"0.001", false, "1", -3},
      {"123456789012345678901234567890", false, "123456789012345678901234567890", 0},
  };
  for (const Case& c : cases) {
    ParseResult result = parseJsonText(c.text);
    ASSERT_TRUE(std::holds_alternative<JsonValue>(result)) << c.text;
    const JsonNumber* number = std::get<JsonValue>(result).asNumber();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->negative(), c.negative) << c.text;
    EXPECT_EQ(number->coefficientDigits(), c.digits) << c.text;
    EXPECT_EQ(number->exponent(), c.exponent) << c.text;
  }
}

// The digit after the point lowers the exponent by one, which turns the written power of ten into
// a row of nines. Writing puts the point back after the first digit and adds one again, so both
// steps need arithmetic wider than 64 bits. In the second text, -25 becomes -2.5 and the exponent
// rises from ...99 to ...98 below zero.
TEST(ParseJsonText, KeepsExponentsBeyondSixtyFourBitsExactly) {
  ParseResult result = parseJsonText("1.5e1000000000000000000000000000000");
  const JsonNumber* number = std::get<JsonValue>(result).asNumber();
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->hugeExponent());
  EXPECT_EQ(number->exponentText(), "999999999999999999999999999999");
  EXPECT_EQ(parsed("1.5e1000000000000000000000000000000"), "1.5e1000000000000000000000000000000");
  EXPECT_EQ(parsed("-25e-99999999999999999999"), "-2.5e-99999999999999999998");
}

TEST(ParseJsonText, RefusesNestingBeyondItsLimitInAnOrderlyWay) {
  // One bracket too many is refused for its depth although the text is also unclosed, while
  // exactly kMaxNesting levels are accepted and written back.
  EXPECT_EQ(parsed(std::string(kMaxNesting + 1, '[')), failure(msg::nestingMessage(kMaxNesting)));
  std::string deepest = std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']');
  EXPECT_EQ(parsed(deepest), deepest);
}

TEST(ParseJsonText, AMissingValueAtTheLimitIsStillNotEnoughInput) {
  // A thousand levels are well inside the limit, as the round trip below reads 200000, so the
  // missing value alone decides the message.
  EXPECT_EQ(parsed(std::string(1000, '[')), failure(msg::kNotEnoughInput));
}

// The suites' own verdicts are for generic parsers; these files differ under this grammar.
const std::map<std::string, std::string> kSuiteVerdictsThatDiffer = {
    // Raw control characters are accepted inside strings.
    {"n_string_unescaped_ctrl_char.json", "accepted: raw control characters are text"},
    {"n_string_unescaped_newline.json", "accepted: raw control characters are text"},
    {"n_string_unescaped_tab.json", "accepted: raw control characters are text"},
};

TEST(ParseJsonText, AgreesWithTheJsonTestSuiteWhereTheGrammarsAgree) {
  std::filesystem::path folder =
      std::filesystem::path(KESTAVORNI_TEST_DATA) / "JSONTestSuite" / "test_parsing";
  // Stops the test here, since iterating over a missing folder would throw.
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder << " is missing";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    ParseResult result = parseJsonText(content.str());
    bool accepted = std::holds_alternative<JsonValue>(result);
    // Counted before the skip below, so files with either outcome allowed are parsed and counted
    // too.
    ++files;
    if (name.starts_with("i_")) continue;  // either outcome; it must just not crash
    // The suite marks texts to accept with "y_" and texts to refuse with "n_"; the table of
    // differing verdicts then turns the expectation round for the names it lists.
    bool expected = name.starts_with("y_");
    if (kSuiteVerdictsThatDiffer.contains(name)) expected = !expected;
    EXPECT_EQ(accepted, expected) << name << ": " << outcome(result);
  }
  // An empty or partly filled folder would otherwise pass with little or nothing checked.
  EXPECT_GT(files, 300);
}

// These exact values matter because the order of written members follows from them. The empty name
// mixes in no bytes, so its hash is the starting value.
TEST(KeyHash, GivesTheFixedNamesTheirHashes) {
  struct Case {
    std::string name;
    std::uint32_t hash;
  };
  std::vector<Case> cases = {
      {"", 0x5B7400A4u},
      {"t", 0x502AB088u},
      {"c", 0x472AA25Du},
      {"blocks", 0x5786D192u},
      {"pandoc-api-version", 0x3F71938Bu},
      {"meta", 0xCCDBCAFBu},
      {"citationSuffix", 0x588186D8u},
      {"citationNoteNum", 0x60DF6C3Bu},
      {"citationMode", 0xA3AF6AFCu},
      {"citationPrefix", 0x3A791AADu},
      {"citationId", 0xF595863Eu},
      {"citationHash", 0xA416FCEFu},
      {"date", 0x65BF8318u},
      {"author", 0xD9D1F27Bu},
      {"title", 0xCD8F9AACu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyHash(c.name), c.hash) << c.name;
}

TEST(KeyHash, HashesUtf16CodeUnitsOfEveryCodePoint) {
  // FNV-1 over UTF-16LE: é is one unit E9 00; U+1F600 is the pair D83D DE00.
  auto fnv = [](std::initializer_list<std::uint8_t> bytes) {
    std::uint32_t hash = 0x5B7400A4u;
    for (std::uint8_t b : bytes)
      hash = (hash * 16777619u) ^ b;
    return hash;
  };
  EXPECT_EQ(keyHash("\xC3\xA9"), fnv({0xE9, 0x00}));
  // U+6807 is one code unit, low byte first: 07 68.
  EXPECT_EQ(keyHash("\xE6\xA0\x87"), fnv({0x07, 0x68}));
  EXPECT_EQ(keyHash("\xF0\x9F\x98\x80"), fnv({0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(MemberOrder, OrdersByHashGroupsLowestFirst) {
  // The whole hash does not decide: 0x472AA25D for "c" is smaller than 0x502AB088 for "t", yet "t"
  // comes first. The results fit a comparison of hex digits from the last one backwards, here 8
  // against D.
  EXPECT_EQ(parsed("{\"c\":1,\"t\":2}"), "{\"t\":2,\"c\":1}");
  // "blocks" ends in 2 and comes first. The other two both end in B, so the digit before it
  // decides, 8 for "pandoc-api-version" against F for "meta".
  EXPECT_EQ(parsed("{\"meta\":1,\"pandoc-api-version\":2,\"blocks\":3}"),
            "{\"blocks\":3,\"pandoc-api-version\":2,\"meta\":1}");
  EXPECT_EQ(parsed("{\"title\":1,\"author\":2,\"date\":3}"),
            "{\"date\":3,\"author\":2,\"title\":1}");
  EXPECT_EQ(parsed("{\"citationId\":1,\"citationPrefix\":2,\"citationMode\":3,"
                   "\"citationHash\":4,\"citationSuffix\":5,\"citationNoteNum\":6}"),
            "{\"citationSuffix\":5,\"citationNoteNum\":6,\"citationMode\":3,"
            "\"citationPrefix\":2,\"citationId\":1,\"citationHash\":4}");
}

TEST(MemberOrder, EqualHashesComeInReverseTextOrderFromText) {
  // Two names with one hash, found by a search over five-letter names.
  const std::string first = "fapxe", second = "hebda";
  // If the hashes differed, the orders expected below would come from the hashes and say nothing
  // about ties.
  ASSERT_EQ(keyHash(first), keyHash(second));
  EXPECT_EQ(parsed("{\"" + first + "\":1,\"" + second + "\":2}"),
            "{\"" + second + "\":2,\"" + first + "\":1}");
  // Added one after the other, the first added comes first.
  JsonObject object;
  object.add(first, JsonValue(JsonNumber::fromInteger(1)));
  object.add(second, JsonValue(JsonNumber::fromInteger(2)));
  EXPECT_EQ(writeJsonText(JsonValue(std::move(object))),
            "{\"" + first + "\":1,\"" + second + "\":2}");
}

// Exponents from 0 to 1024 are written out with zeros, larger ones in e-notation: 1234567 with
// 1025 has six digits after the point, giving 1025 + 6 = 1031. With a negative exponent the size
// decides: 1234567.5 stays plain, while 12345678.5 and 0.05 get an exponent. Trailing zeros go,
// but one digit stays after the point, so 100 with -2 is "1.0".
TEST(WriteJsonText, WritesNumbersByTheTwoRules) {
  struct Case {
    bool negative;
    std::string digits;
    std::int64_t exponent;
    std::string text;
  };
  std::vector<Case> cases = {
      {false, "150", -2, "1.5"},
      {false, "1", 1025, "1.0e1025"},
      {false, "", -1, "0.0"},
      {false, "12", 3, "12000"},
      {false, "1", 1024, "1" + std::string(1024, '0')},
      {true, "5", -2, "-5.0e-2"},
      {false, "12345675", -1, "1234567.5"},
      {false, "123456785", -1, "1.23456785e7"},
      {false, "1", -8, "1.0e-8"},
      {false, "100", -2, "1.0"},
      {false, "12", -9, "1.2e-8"},
      {false, "", 7, "0"},
      {false, "5", -1, "0.5"},
      {false, "1234567", 1025, "1.234567e1031"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatJsonNumber(c.negative, c.digits, c.exponent), c.text)
        << c.digits << "e" << c.exponent;
}

// Whole values are written without a point, and the shortest digits are padded with zeros, so
// 1e300 is a 1 and 300 zeros rather than the exact binary value. Negative zero loses its sign
// here, while the text "-0.0" is rewritten as "0.0". JSON has no form for NaN and the infinities,
// so they become null.
TEST(WriteJsonText, WritesDoublesWithTheShortestDigits) {
  struct Case {
    double value;
    std::string text;
  };
  std::vector<Case> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {2.0, "2"},
      {-3.0, "-3"},
      {100.0, "100"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1234567.5, "1234567.5"},
      {12345678.5, "1.23456785e7"},
      {0.05, "5.0e-2"},
      {0.0123, "1.23e-2"},
      {0.001, "1.0e-3"},
      {1.5e-5, "1.5e-5"},
      {5e-324, "5.0e-324"},
      {1e300, "1" + std::string(300, '0')},
      {1e20, "100000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    StringSink sink;
    JsonWriter writer(sink);
    writer.number(c.value);
    // The writer collects bytes before passing them on, so the sink's text is complete only after
    // the flush.
    writer.flush();
    EXPECT_EQ(sink.text, c.text) << c.value;
  }
}

TEST(WriteJsonText, EscapesStringsByTheTable) {
  std::string all;
  for (int c = 0; c < 0x80; ++c)
    all.push_back(static_cast<char>(c));
  std::string expected = "\"";
  for (int c = 0; c < 0x80; ++c) {
    if (c == '"')
      expected += "\\\"";
    else if (c == '\\')
      expected += "\\\\";
    else if (c == '\n')
      expected += "\\n";
    else if (c == '\r')
      expected += "\\r";
    else if (c == '\t')
      expected += "\\t";
    else if (c < 0x20) {
      // The escape is six characters and the terminating NUL, which fits in 8 bytes.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      expected += buffer;
    } else
      expected.push_back(static_cast<char>(c));
  }
  expected += "\"";
  EXPECT_EQ(writeJsonText(JsonValue(all)), expected);
  // Characters from U+0080 up are their UTF-8 bytes; encoded surrogates become U+FFFD.
  EXPECT_EQ(writeJsonText(JsonValue("\xC3\xA9\xE6\xA0\x87\xF0\x9F\x98\x80")),
            "\"\xC3\xA9\xE6\xA0\x87\xF0\x9F\x98\x80\"");
  // The bytes encode U+D800 and U+DFFF, the two ends of the surrogate range, and each group of
  // three becomes one U+FFFD. The parser refuses such bytes, so the value is built directly. The
  // next check takes U+D7FF, the last character below the range, which must stay as it is.
  EXPECT_EQ(writeJsonText(JsonValue("a\xED\xA0\x80z\xED\xBF\xBF")),
            "\"a\xEF\xBF\xBDz\xEF\xBF\xBD\"");
  EXPECT_EQ(writeJsonText(JsonValue("\xED\x9F\xBF")), "\"\xED\x9F\xBF\"");
}

TEST(WriteJsonText, HandsTheSinkBoundedPiecesOnly) {
  class CountingSink final : public ByteSink {
   public:
    bool write(const char* bytes, std::size_t size) override {
      largest = std::max(largest, size);
      text.append(bytes, size);
      return true;
    }
    std::size_t largest = 0;
    std::string text;
  } sink;
  JsonArray array;
  for (int i = 0; i < 2000; ++i)
    array.push_back(JsonValue(std::string(100, 'x')));
  JsonValue value(std::move(array));
  JsonWriter writer(sink, 4096);
  writeJsonText(value, writer);
  writer.flush();
  // The writer was given 4096 as its size, and no single call may exceed it although the whole
  // output is about fifty times as long.
  EXPECT_LE(sink.largest, 4096u);
  EXPECT_EQ(sink.text, writeJsonText(value));
  // Two brackets, 2000 strings of 100 characters with two quotes each, and 1999 commas between
  // them make 206001 bytes.
  EXPECT_EQ(sink.text.size(), 2 + 2000 * 102 + 1999);
}

TEST(WriteJsonText, StopsWritingAfterTheSinkFails) {
  class FullSink final : public ByteSink {
   public:
    bool write(const char*, std::size_t) override {
      ++calls;
      return false;
    }
    int calls = 0;
  } sink;
  JsonWriter writer(sink, 64);
  // Each string takes 12 bytes with its quotes, so 1200 bytes would fill the 64-byte writer many
  // times over. A single call to the sink shows that the failure is remembered and that later
  // strings and the final flush do not try again.
  for (int i = 0; i < 100; ++i)
    writer.string("0123456789");
  EXPECT_FALSE(writer.flush());
  EXPECT_TRUE(writer.failed());
  EXPECT_EQ(sink.calls, 1);
}

TEST(WriteJsonText, RoundTripsDeepValuesWithoutRecursion) {
  // A call per level would need 200000 stack frames here, and that holds for parsing, for writing
  // and for destroying the value, all of which happen inside parsed(). The limit on nesting must
  // stay at or above this depth for the test to pass.
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(parsed(deep), deep);
  std::string objects;
  // Objects are checked apart from arrays, since each level also carries a member name.
  for (int i = 0; i < 100000; ++i)
    objects += "{\"a\":";
  objects += "1" + std::string(100000, '}');
  EXPECT_EQ(parsed(objects), objects);
}

}  // namespace
}  // namespace kestavorni
