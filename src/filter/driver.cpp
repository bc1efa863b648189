/*
 * Takes the filter from input bytes to output bytes: decodes the document, hands the tree to the
 * inline walk, then encodes the result. Decoding folds the reader's two kinds of failure into one
 * DecodeFailure, which is turned into text for the error stream. A stage marker owned by the
 * outermost call advances between the steps, so that a memory failure caught there can name the
 * work it interrupted. Failures handled here end in status 1.
 */
#include "filter/driver.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>
#include <stdexcept>

#include "document/document_json.hpp"
#include "document/document_reader.hpp"
#include "json/json_read.hpp"

namespace kestavorni {

namespace {

// The source path from its "src/" directory on, so that reports do not depend on where the
// program was built.
std::string_view sourcePath(const SourceLocation& where) {
  std::string_view path = where.file;
  // The last match counts, so an outer src/ directory does no harm:
  // /work/src/app/src/json/json_read.cpp becomes src/json/json_read.cpp.
  std::size_t at = path.rfind("src/");
  return at == std::string_view::npos ? path : path.substr(at);
}

void writeText(ByteSink& sink, std::string_view text) {
  sink.write(text.data(), text.size());
}

// How far a run got; a run that runs out of memory says which stage it could not finish.
enum class Stage { Reading, Rewriting, Writing };

int runStages(const InlineFunction& handler, const FilterStreams& streams, std::size_t maxNesting,
              Stage& stage) {
  auto decoded = decodeDocument(streams.input, maxNesting);
  if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
    writeText(streams.errors, formatFailureReport(streams.programName, *failure));
    return 1;
  }
  // Set before the call, because the exception itself does not tell which step threw it.
  stage = Stage::Rewriting;
  Pandoc document = walkInlines(handler, std::move(std::get<Pandoc>(decoded)));
  stage = Stage::Writing;
  JsonWriter writer(streams.output, 1 << 20);
  if (!encodeDocument(document, writer)) {
    std::string report(streams.programName);
    report.append(": cannot write standard output: ")
        .append(streams.output.failureReason())
        .append("\r\n");
    writeText(streams.errors, report);
    return 1;
  }
  return 0;
}

std::string_view unfinished(Stage stage) {
  switch (stage) {
    case Stage::Reading:
      return "read the document";
    case Stage::Rewriting:
      return "rewrite the document";
    case Stage::Writing:
      break;
  }
  return "write the document";
}

}  // namespace

std::variant<Pandoc, DecodeFailure> decodeDocument(ByteSource& input, std::size_t maxNesting) {
  DocumentReadResult read = readDocument(input, maxNesting);
  if (auto* failure = std::get_if<ParseFailure>(&read)) {
    // The flag makes formatFailureReport leave out the location in this program, which would say
    // nothing about a failed read.
    if (failure->sourceFailed) return DecodeFailure{input.failureReason(), failure->raisedAt, true};
    // A parse failure brings no path into the value, so the report names the root, $.
    return DecodeFailure{"Error in $: " + failure->message, failure->raisedAt};
  }
  if (auto* failure = std::get_if<ReadFailure>(&read))
    return DecodeFailure{formatReadFailure(*failure), failure->raisedAt};
  return std::move(std::get<Pandoc>(read));
}

bool encodeDocument(const Pandoc& document, JsonWriter& writer) {
  pandocToJson(document, writer);
  // pandocToJson returns nothing, so a failed sink is learned from this flush, which has to come
  // last.
  return writer.flush();
}

std::string formatFailureReport(std::string_view programName, const DecodeFailure& failure) {
  std::string report(programName);
  report.append(": ");
  if (failure.inputFailed) {
    report.append("cannot read standard input: ").append(failure.text).append("\r\n");
    return report;
  }
  report.append(failure.text).append("\r\n");
  report.append("Raised in kestavorni at:\r\n");
  report.append("  ").append(sourcePath(failure.raisedAt)).append(":");
  report.append(std::to_string(failure.raisedAt.line)).append("\r\n");
  return report;
}

void writeMemoryReport(ByteSink& errors, std::string_view programName, std::string_view doing) {
  constexpr std::string_view kMiddle = ": not enough memory to ", kEnd = "\r\n";
  std::array<char, 512> line;
  const std::size_t size = programName.size() + kMiddle.size() + doing.size() + kEnd.size();
  // Reading needs 23 + 17 + 2 = 42 characters besides the name, so a name of up to 470 fits the
  // buffer; a longer one goes out in four writes.
  if (size > line.size()) {
    for (std::string_view part : {programName, kMiddle, doing, kEnd})
      writeText(errors, part);
    return;
  }
  char* at = std::copy(programName.begin(), programName.end(), line.data());
  at = std::copy(kMiddle.begin(), kMiddle.end(), at);
  at = std::copy(doing.begin(), doing.end(), at);
  std::copy(kEnd.begin(), kEnd.end(), at);
  errors.write(line.data(), size);
}

int runFilter(const InlineFunction& handler, FilterStreams streams, std::size_t maxNesting) {
  // Declared outside the try so that it outlives the unwinding of runStages, which has released
  // the document and the writer before the report is made. Exceptions other than the two caught
  // pass on to the caller.
  Stage stage = Stage::Reading;
  try {
    return runStages(handler, streams, maxNesting, stage);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
    // What a request beyond any container's size throws.
  }
  writeMemoryReport(streams.errors, streams.programName, unfinished(stage));
  return 1;
}

}  // namespace kestavorni
