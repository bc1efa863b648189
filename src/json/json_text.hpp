// JSON text: the incremental reader and the compact, buffered writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include "json/source_location.hpp"

#include "json/json_value.hpp"

namespace kestavorni {

// Where the reader gets its bytes: asked for more only when the grammar needs another byte.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `capacity` bytes; returns how many (0 at the end), or -1 when reading failed.
  virtual std::ptrdiff_t read(char* into, std::size_t capacity) = 0;
  // Why the last read failed, for the report.
  virtual std::string failureReason() const { return "read error"; }
};

// Where the writer puts its bytes, one buffer at a time.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Returns false when the bytes could not be written; the writer then writes nothing more.
  virtual bool write(const char* bytes, std::size_t size) = 0;
  // Why the last write failed, for the report.
  virtual std::string failureReason() const { return "write error"; }
};

// Bytes held in memory, handed out in pieces of at most `pieceSize` bytes.
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text, std::size_t pieceSize = SIZE_MAX)
      : text_(text), pieceSize_(pieceSize) {}
  std::ptrdiff_t read(char* into, std::size_t capacity) override;
  std::size_t remaining() const { return text_.size(); }

 private:
  std::string_view text_;
  std::size_t pieceSize_;
};

// Collects everything written into a string.
class StringSink final : public ByteSink {
 public:
  bool write(const char* bytes, std::size_t size) override {
    text.append(bytes, size);
    return true;
  }
  std::string text;
};

// Arrays and objects nested deeper than this end the reading with nestingMessage(); a run whose
// stack cannot hold that many levels passes the reader a smaller limit.
inline constexpr std::size_t kMaxNesting = 500'000;

namespace parse_message {
inline constexpr std::string_view kNotEnoughInput = "not enough input";
inline constexpr std::string_view kTrailingInput = "endOfInput";
inline constexpr std::string_view kNotAValue = "Failed reading: not a valid json value";
inline constexpr std::string_view kBadWord = "keyword";
inline constexpr std::string_view kLeadingZero = "Failed reading: leading zero";
inline constexpr std::string_view kNoDigits = "Failed reading: digits";
inline constexpr std::string_view kUnexpectedByte = "Failed reading: expectByte";
inline constexpr std::string_view kNoColon = "Failed reading: expectColon";
inline constexpr std::string_view kBadString =
    "Failed reading: Cannot decode input: decodeUtf8: Invalid UTF-8 stream";
// For input nested deeper than `limit` levels.
inline std::string nestingMessage(std::size_t limit) {
  return "Failed reading: nesting deeper than " + std::to_string(limit) + " levels";
}
}  // namespace parse_message

struct ParseFailure {
  std::string message;        // one of parse_message, unless the source failed
  bool sourceFailed = false;  // the source reported an error: see its failureReason()
  SourceLocation raisedAt;
};

using ParseResult = std::variant<JsonValue, ParseFailure>;

// Reads exactly one JSON value with only JSON whitespace around it, up to the end of the source.
ParseResult parseJsonText(ByteSource& source);
ParseResult parseJsonText(std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(ByteSink& sink, std::size_t bufferSize = 64 * 1024);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  ~JsonWriter() = default;  // does not flush: call flush() and look at failed()

  void raw(char c) {
    if (used_ == capacity_) spill();
    buffer_[used_++] = c;
  }
  void raw(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      rawInPieces(bytes);
    }
  }
  // A JSON string of the text's code points; encoded surrogates become U+FFFD.
  void string(std::string_view utf8);
  void integer(std::int64_t value);
  // Shortest round-trip digits; NaN and the infinities as null.
  void number(double value);
  void number(const JsonNumber& value);
  // Hands buffered bytes to the sink; returns false when the sink failed (now or before).
  bool flush();
  bool failed() const { return failed_; }

 private:
  void spill();
  void rawInPieces(std::string_view bytes);

  ByteSink& sink_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;  // uninitialised: only what is written gets touched
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Writes the value as compact JSON text, members in member order.
void writeJsonText(const JsonValue& value, JsonWriter& writer);
std::string writeJsonText(const JsonValue& value);

// The number text for coefficient digits (no leading zeros, "" for zero) and an exponent:
// plain decimal when 0 <= exponent <= 1024, else "0.0" for zero and formatScaledNumber.
std::string formatJsonNumber(bool negative, std::string_view digits, std::int64_t exponent);
std::string formatJsonNumber(const JsonNumber& number);
// A non-zero number as 0.d1..dn * 10^E: fixed form when 0 <= E <= 7, else d1.d2..dn e<E-1>.
std::string formatScaledNumber(const JsonNumber& number);

}  // namespace kestavorni
