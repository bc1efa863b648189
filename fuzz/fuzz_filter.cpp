// Fuzzes the whole road from JSON text to JSON text. On every input:
//  - the direct reader (whole, and fed in small pieces) tells exactly what parsing to a JsonValue
//    and converting it tells: the same output bytes, or the same failure text;
//  - the driver agrees with both, on standard output or in its report, and reports an output
//    that cannot be written;
//  - an accepted document, rewritten for no format, "html", "latex", "plain" and the format of
//    its first top-level raw block, is written as text that the reader accepts again and that
//    reads and writes back to the same bytes;
//  - rewriting for no format changes nothing, and the writer's buffer size changes no byte.
// A violation prints what differed and traps, so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/document_json.hpp"
#include "document/document_reader.hpp"
#include "filter/driver.hpp"
#include "filter/walk.hpp"
#include "ruby/ruby_link.hpp"

namespace {

using namespace kestavorni;

// What a reading told: the document's written bytes, or the failure text.
struct Outcome {
  bool accepted = false;
  std::string text;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

[[noreturn]] void violated(const char* what, std::string_view left, std::string_view right) {
  std::fprintf(stderr, "\n== %s\n-- first (%zu bytes):\n%.*s\n-- second (%zu bytes):\n%.*s\n", what,
               left.size(), static_cast<int>(left.size()), left.data(), right.size(),
               static_cast<int>(right.size()), right.data());
  __builtin_trap();
}

void require(bool holds, const char* what, std::string_view left = {},
             std::string_view right = {}) {
  if (!holds) violated(what, left, right);
}

// The document's JSON text, through a writer buffer of `bufferSize` bytes.
std::string written(const Pandoc& document, std::size_t bufferSize = 64 * 1024) {
  StringSink sink;
  JsonWriter writer(sink, bufferSize);
  pandocToJson(document, writer);
  require(writer.flush(), "the writer failed on a sink that never fails");
  return sink.text;
}

std::string describe(const Outcome& outcome) {
  return (outcome.accepted ? "accepted: " : "rejected: ") + outcome.text;
}

Outcome throughValue(std::string_view text) {
  ParseResult parsed = parseJsonText(text);
  if (auto* failure = std::get_if<ParseFailure>(&parsed)) {
    require(!failure->sourceFailed, "a text source reported a failure");
    return {false, "Error in $: " + failure->message};
  }
  auto document = pandocFromJson(std::get<JsonValue>(parsed));
  if (!document) return {false, formatReadFailure(document.failure())};
  return {true, written(*document)};
}

// The direct reader's outcome; the document itself, when there is one, goes to `document`.
Outcome direct(std::string_view text, std::size_t piece, std::optional<Pandoc>* document) {
  TextSource source(text, piece);
  DocumentReadResult read = readDocument(source);
  if (auto* failure = std::get_if<ParseFailure>(&read)) {
    require(!failure->sourceFailed, "a text source reported a failure");
    return {false, "Error in $: " + failure->message};
  }
  if (auto* failure = std::get_if<ReadFailure>(&read)) return {false, formatReadFailure(*failure)};
  Outcome outcome{true, written(std::get<Pandoc>(read))};
  if (document != nullptr) document->emplace(std::move(std::get<Pandoc>(read)));
  return outcome;
}

InlineFunction rewriterFor(std::optional<Format> format) {
  return [format = std::move(format)](Inline item) {
    return rewriteRubyLink(format, std::move(item));
  };
}

// The format of the first top-level raw block, if there is one: a format name that the fuzzer
// can vary, to reach the comparison that ignores letter case with any text.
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

// The driver's run must agree with the readers: the rewritten document out, or the report of the
// failure; and an output that cannot be written is reported.
void checkDriver(std::string_view text, const Outcome& expected, const Format& format,
                 const std::string& rewritten) {
  TextSource input(text);
  StringSink output, errors;
  int status = runFilter(rewriterFor(format), FilterStreams{input, output, errors, "k"});
  if (!expected.accepted) {
    require(status == 1, "the driver did not fail on a rejected input", output.text);
    require(output.text.empty(), "the driver wrote output for a rejected input", output.text);
    std::string head = "k: " + expected.text + "\r\n";
    require(errors.text.starts_with(head), "the driver's report differs from the failure",
            errors.text, head);
    return;
  }
  require(status == 0, "the driver failed on an accepted input", errors.text);
  require(errors.text.empty(), "the driver reported on an accepted input", errors.text);
  require(output.text == rewritten, "the driver's output differs from walk and write", output.text,
          rewritten);

  TextSource again(text);
  FullSink full;
  StringSink report;
  status = runFilter(rewriterFor(format), FilterStreams{again, full, report, "k"});
  std::string expectedReport = "k: cannot write standard output: no space left\r\n";
  require(status == 1, "the driver did not fail when its output failed", report.text);
  require(report.text == expectedReport, "the driver's report of a failed output", report.text,
          expectedReport);
}

void checkInput(std::string_view text) {
  Outcome reference = throughValue(text);
  std::optional<Pandoc> document;
  Outcome whole = direct(text, text.size() + 1, &document);
  require(whole == reference, "direct reader and reference disagree", describe(whole),
          describe(reference));
  // Piece sizes from 1 up, chosen by the length, so that each input meets one of them.
  Outcome pieces = direct(text, 1 + text.size() % 7, nullptr);
  require(pieces == reference, "direct reader fed in pieces and reference disagree",
          describe(pieces), describe(reference));

  // The smallest buffer hands the text to the sink in many pieces, long strings cut across them.
  if (document) {
    std::string inPieces = written(*document, 64);
    require(inPieces == whole.text, "a small writer buffer changed the text", inPieces, whole.text);
  }

  std::optional<Format> fromInput = document ? formatFromDocument(*document) : std::nullopt;
  Format driverFormat = fromInput.value_or(Format("html"));
  std::string forDriver;
  if (document) {
    std::vector<std::optional<Format>> formats{std::nullopt, Format("html"), Format("latex"),
                                               Format("plain")};
    if (fromInput) formats.push_back(fromInput);
    for (const std::optional<Format>& format : formats) {
      std::string out = written(walkInlines(rewriterFor(format), *document));
      if (!format)
        require(out == whole.text, "rewriting for no format changed the document", out, whole.text);
      else if (format->text() == driverFormat.text())
        forDriver = out;
      Outcome again = direct(out, out.size() + 1, nullptr);
      require(again.accepted, "the reader rejects what the writer wrote", out, again.text);
      require(again.text == out, "the writer's output is no fixed point", out, again.text);
    }
  }
  checkDriver(text, reference, driverFormat, forDriver);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
