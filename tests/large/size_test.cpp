// Full-size inputs, kept out of the sanitized run: each must be answered in one pass.
#include <gtest/gtest.h>

#include "../in_process_run.hpp"

namespace kestavorni {
namespace {

using testing::Outcome;
using testing::runOn;

// Joins the parts unescaped, so both must already be JSON. The result ends with the outer closing
// brace, which the metadata test relies on.
std::string envelope(std::string_view meta, std::string_view blocks) {
  return "{\"pandoc-api-version\":[1,17,5,4],\"meta\":" + std::string(meta) +
         ",\"blocks\":" + std::string(blocks) + "}";
}

TEST(LargeInput, AStringOfTwoHundredMegabytes) {
  std::string text(200'000'000, 'x');
  text[1000] = '\t';  // escaped on the way out
  Outcome run =
      runOn(envelope("{}", "[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"" + text + "\"}]}]"));
  ASSERT_EQ(run.status, 0) << run.errors;
  std::string escaped = text;
  escaped.replace(1000, 1, "\\t");
  // The members come back in hash order, blocks first, so this is not the order envelope() wrote.
  std::string expected = "{\"blocks\":[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"" + escaped +
                         "\"}]}],\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}";
  EXPECT_EQ(run.output.size(), expected.size());
  EXPECT_TRUE(run.output == expected);  // not printed: two hundred megabytes
}

TEST(LargeInput, ANumberOfTenMillionDigits) {
  std::string digits(10'000'000, '3');
  Outcome run =
      runOn(envelope("{}", "[{\"t\":\"Header\",\"c\":[" + digits + ",[\"\",[],[]],[]]}]"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  // Ten million threes in scientific form: the point stands after the first, leaving 9,999,999
  // digits behind it, which is also the exponent.
  std::string expected =
      "kestavorni: Error in $.blocks[0].c[0]: Int is either floating or will "
      "cause over or underflow: 3." +
      digits.substr(1) + "e9999999\r\n";
  EXPECT_EQ(run.errors.substr(0, expected.size()), expected);
}

TEST(LargeInput, AMillionMetadataKeysAndAMillionIgnoredMembers) {
  std::string meta = "{", extra;
  for (int i = 0; i < 1'000'000; ++i) {
    meta += "\"key" + std::to_string(i) + "\":{\"t\":\"MetaString\",\"c\":\"v\"},";
    extra += ",\"x" + std::to_string(i) + "\":[1]";
  }
  // Overwrites the comma after the last entry, which JSON does not allow.
  meta.back() = '}';
  std::string input = envelope(meta, "[]");
  // Goes in before the outer closing brace; extra begins with a comma, so it continues the member
  // list.
  input.insert(input.size() - 1, extra);
  Outcome run = runOn(input);
  ASSERT_EQ(run.status, 0) << run.errors.substr(0, 200);
  // Every key comes back once; the ignored members do not.
  std::size_t keys = 0;
  // The pattern includes the opening quote and no value contains it, so only names are counted.
  for (std::size_t at = run.output.find("\"key"); at != std::string::npos;
       at = run.output.find("\"key", at + 1))
    ++keys;
  EXPECT_EQ(keys, 1'000'000u);
  EXPECT_EQ(run.output.find("\"x0\""), std::string::npos);
}

}  // namespace
}  // namespace kestavorni
