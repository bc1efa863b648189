// Inputs kept from fuzzing, each run through the checks the fuzz target makes on every input:
// the direct reader tells what parsing to a JsonValue and converting tells, the driver agrees
// and reports an output it cannot write, and an accepted document rewritten for each format is
// written as text that reads and writes back to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/document_json.hpp"
#include "document/document_reader.hpp"
#include "filter/driver.hpp"
#include "filter/walk.hpp"
#include "ruby/ruby_link.hpp"

namespace kestavorni {
namespace {

namespace fs = std::filesystem;

const fs::path kCaseFolder = fs::path(KESTAVORNI_SOURCE_DIR) / "tests" / "fixtures" / "fuzz";

std::string written(const Pandoc& document, std::size_t bufferSize = 64 * 1024) {
  StringSink sink;
  JsonWriter writer(sink, bufferSize);
  pandocToJson(document, writer);
  EXPECT_TRUE(writer.flush());
  return sink.text;
}

// "accepted: <written bytes>" or "rejected: <failure text>", so that a mismatch shows both.
std::string throughValue(std::string_view text) {
  ParseResult parsed = parseJsonText(text);
  if (auto* failure = std::get_if<ParseFailure>(&parsed))
    return "rejected: Error in $: " + failure->message;
  auto document = pandocFromJson(std::get<JsonValue>(parsed));
  if (!document) return "rejected: " + formatReadFailure(document.failure());
  return "accepted: " + written(*document);
}

std::string direct(std::string_view text, std::size_t piece, std::optional<Pandoc>* document) {
  TextSource source(text, piece);
  DocumentReadResult read = readDocument(source);
  if (auto* failure = std::get_if<ParseFailure>(&read))
    return "rejected: Error in $: " + failure->message;
  if (auto* failure = std::get_if<ReadFailure>(&read))
    return "rejected: " + formatReadFailure(*failure);
  std::string outcome = "accepted: " + written(std::get<Pandoc>(read));
  if (document != nullptr) document->emplace(std::move(std::get<Pandoc>(read)));
  return outcome;
}

InlineFunction rewriterFor(std::optional<Format> format) {
  return [format = std::move(format)](Inline item) {
    return rewriteRubyLink(format, std::move(item));
  };
}

std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::vector<fs::path> casePaths() {
  std::vector<fs::path> paths;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kCaseFolder, error))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(FuzzRegression, KeepsItsCases) {
  EXPECT_FALSE(casePaths().empty()) << "no inputs in " << kCaseFolder;
}

// The format of the first top-level raw block, if there is one: the fuzz target's way of trying
// format names from the input.
std::optional<Format> formatFromDocument(const Pandoc& document) {
  for (const Block& block : document.blocks)
    if (const RawBlock* raw = block.get<RawBlock>()) return raw->format;
  return std::nullopt;
}

class FullSink final : public ByteSink {
 public:
  bool write(const char*, std::size_t) override { return false; }
  std::string failureReason() const override { return "no space left"; }
};

// The driver's run agrees with the reader: the rewritten document out, or a report of the failure.
void expectDriverAgrees(const std::string& text, const std::optional<Pandoc>& document,
                        const std::string& outcome) {
  Format format =
      document ? formatFromDocument(*document).value_or(Format("html")) : Format("html");
  TextSource input(text);
  StringSink output, errors;
  int status = runFilter(rewriterFor(format), FilterStreams{input, output, errors, "k"});
  if (!document) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output.text, "");
    std::string head = "k: " + outcome.substr(std::strlen("rejected: ")) + "\r\n";
    EXPECT_EQ(errors.text.substr(0, head.size()), head);
    return;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors.text, "");
  EXPECT_EQ(output.text, written(walkInlines(rewriterFor(format), *document)));

  TextSource again(text);
  FullSink full;
  StringSink report;
  EXPECT_EQ(runFilter(rewriterFor(format), FilterStreams{again, full, report, "k"}), 1);
  EXPECT_EQ(report.text, "k: cannot write standard output: no space left\r\n");
}

void expectFixedPoints(const Pandoc& document, const std::string& outcome) {
  std::vector<std::optional<Format>> formats{std::nullopt, Format("html"), Format("latex"),
                                             Format("plain")};
  if (auto fromInput = formatFromDocument(document)) formats.push_back(fromInput);
  for (const std::optional<Format>& format : formats) {
    SCOPED_TRACE(format ? format->text() : "no format");
    std::string out = written(walkInlines(rewriterFor(format), document));
    if (!format) {
      EXPECT_EQ("accepted: " + out, outcome) << "rewriting for no format changed it";
    }
    EXPECT_EQ(direct(out, out.size() + 1, nullptr), "accepted: " + out);
  }
}

class FuzzCase : public testing::TestWithParam<fs::path> {};

TEST_P(FuzzCase, PassesTheFuzzTargetChecks) {
  // Cases are listed when the tests are built: one removed since then must not pass unseen.
  ASSERT_TRUE(fs::is_regular_file(GetParam())) << "gone: " << GetParam();
  std::string text = readFile(GetParam());
  std::string reference = throughValue(text);
  std::optional<Pandoc> document;
  std::string outcome = direct(text, text.size() + 1, &document);
  ASSERT_EQ(outcome, reference);
  for (std::size_t piece = 1; piece <= 7; ++piece)
    EXPECT_EQ(direct(text, piece, nullptr), reference) << "in pieces of " << piece;
  {
    SCOPED_TRACE("driver");
    expectDriverAgrees(text, document, outcome);
  }
  if (document) {
    EXPECT_EQ("accepted: " + written(*document, 64), outcome) << "through a small writer buffer";
    expectFixedPoints(*document, outcome);
  }
}

std::string caseName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzCase, testing::ValuesIn(casePaths()), caseName);

}  // namespace
}  // namespace kestavorni
