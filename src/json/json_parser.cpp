// parseJsonText: exactly one JSON value with only JSON whitespace around it.
#include "json/json_reader.hpp"

namespace kestavorni {

std::ptrdiff_t TextSource::read(char* into, std::size_t capacity) {
  // With 10 bytes left, a capacity of 8 and pieces of 4, this copies 4; once the text is used up
  // it gives 0.
  std::size_t count = std::min({capacity, text_.size(), pieceSize_});
  std::memcpy(into, text_.data(), count);
  text_.remove_prefix(count);
  return static_cast<std::ptrdiff_t>(count);
}

ParseResult parseJsonText(ByteSource& source) {
  JsonReader reader(source, kMaxNesting);
  JsonValue value;
  std::optional<ParseFailure> failure = reader.readValue(&value);
  if (!failure) failure = reader.expectEnd();
  // Tested before the parse failure, so that a failing source is not reported as malformed JSON.
  if (reader.sourceFailed()) return ParseFailure{{}, true, SourceLocation::current()};
  if (failure) return std::move(*failure);
  return value;
}

ParseResult parseJsonText(std::string_view text) {
  TextSource source(text);
  return parseJsonText(source);
}

}  // namespace kestavorni
