// The filter's main road: read the document, offer every inline to the handler, write the result.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include "json/source_location.hpp"

#include "document/tree.hpp"
#include "filter/walk.hpp"
#include "json/json_text.hpp"

namespace kestavorni {

// Why the input is no readable document: "Error in <path>: <message>", and where it was raised.
struct DecodeFailure {
  std::string text;
  SourceLocation raisedAt;
  bool inputFailed = false;  // reading standard input itself failed; text holds the reason
};

// Parses the input (asking the source for bytes only as the parser needs them) and converts it.
// Arrays and objects may nest `maxNesting` levels deep.
std::variant<Pandoc, DecodeFailure> decodeDocument(ByteSource& input,
                                                   std::size_t maxNesting = kMaxNesting);

// Writes the document's JSON text into the writer; returns false when the sink failed.
bool encodeDocument(const Pandoc& document, JsonWriter& writer);

struct FilterStreams {
  ByteSource& input;
  ByteSink& output;
  ByteSink& errors;
  std::string_view programName;
};

// The whole run; returns the exit status. Nothing reaches the output before the input has been
// read to its end and converted. Input nested deeper than `maxNesting` levels is reported as
// such. Memory that runs out ends the run with a one-line report and status 1.
int runFilter(const InlineFunction& handler, FilterStreams streams,
              std::size_t maxNesting = kMaxNesting);

// "<program>: not enough memory to <doing>" and CR LF, in one write unless the name is very
// long. Nothing is allocated for it: memory has just run out.
void writeMemoryReport(ByteSink& errors, std::string_view programName, std::string_view doing);

// "<program>: <failure text>" and two lines that locate the failure in this program, CR LF each.
std::string formatFailureReport(std::string_view programName, const DecodeFailure& failure);

}  // namespace kestavorni
