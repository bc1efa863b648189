// The JSON tokenizer and value reader: refills its buffer from the source only when the grammar
// needs another byte, and keeps an explicit stack instead of recursing. Shared by parseJsonText
// and by readers that build program values straight from the text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "json/source_location.hpp"

#include "json/json_text.hpp"
#include "json/utf8.hpp"

namespace kestavorni {

namespace json_reader_detail {

inline constexpr std::size_t kReadSize = 1 << 20;

// Bytes that stand for themselves inside a string: below 0x80, neither '"' nor '\\'.
inline constexpr auto kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c)
    plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Whether any of the 8 bytes at p is a quotation mark, a backslash or from 0x80 up.
inline bool hasSpecialByte(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  std::uint64_t quotes = word ^ (kOnes * '"');
  std::uint64_t backslashes = word ^ (kOnes * '\\');
  return (((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) | word) & kHighs;
}

inline bool isWhitespace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace json_reader_detail

class JsonReader {
  static constexpr std::size_t kReadSize = json_reader_detail::kReadSize;

 public:
  JsonReader(ByteSource& source, std::size_t nesting) : source_(source), maxNesting_(nesting) {}
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  bool sourceFailed() const { return sourceFailed_; }

  struct Frame {
    bool isObject;
    JsonArray elements;
    std::vector<JsonMember> members;
    std::string name;  // of the member whose value is being read
  };

  // Makes at least `count` bytes available from the read position, unless the input ends first.
  // Returns how many are available (at most what is buffered).
  std::size_t ensure(std::size_t count) {
    while (end_ - pos_ < count && !atEnd_) {
      if (pos_ > 0 && (pos_ == end_ || end_ + kReadSize > capacity_)) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
      }
      if (capacity_ < end_ + kReadSize) grow(end_ + kReadSize);
      std::ptrdiff_t got = source_.read(buffer_.get() + end_, kReadSize);
      if (got < 0) sourceFailed_ = true;
      if (got <= 0)
        atEnd_ = true;
      else
        end_ += static_cast<std::size_t>(got);
    }
    return end_ - pos_;
  }

  // The next byte, or -1 at the end of the input.
  int peek() {
    if (pos_ == end_ && ensure(1) == 0) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int peekAt(std::size_t offset) {
    if (ensure(offset + 1) <= offset) return -1;
    return static_cast<unsigned char>(buffer_[pos_ + offset]);
  }

  int skipWhitespace() {
    for (;;) {
      while (pos_ < end_) {
        unsigned char c = static_cast<unsigned char>(buffer_[pos_]);
        if (!json_reader_detail::isWhitespace(c)) return c;
        ++pos_;
      }
      if (ensure(1) == 0) return -1;
    }
  }

  // Reads one value; with `out` null the value is checked and dropped. Arrays and objects
  // count towards the nesting limit together with those the caller has opened.
  std::optional<ParseFailure> readValue(JsonValue* out) {
    std::vector<Frame> stack;
    std::size_t baseDepth = depth_;
    auto restoreDepth = [&] { depth_ = baseDepth; };
    JsonValue value;
    for (;;) {
      // A value is expected here.
      int c = skipWhitespace();
      bool complete = true;
      switch (c) {
        case -1:
          return fail(parse_message::kNotEnoughInput);
        case '"': {
          std::string& text = out ? scratch_ : discard_;
          text.clear();
          if (auto failure = readString(text)) return failure;
          if (out) value = JsonValue(std::string(text));
          break;
        }
        case '[':
        case '{': {
          if (auto failure = openContainer()) return failure;
          bool isObject = c == '{';
          int next = skipWhitespace();
          if (next == (isObject ? '}' : ']')) {
            ++pos_;
            closeContainer();
            if (out) value = isObject ? JsonValue(JsonObject()) : JsonValue(JsonArray());
            break;
          }
          stack.push_back(Frame{isObject, {}, {}, {}});
          if (isObject) {
            if (auto failure = readMemberName(stack.back().name, next)) return failure;
          }
          complete = false;
          break;
        }
        case 't':
          if (auto failure = readWord("true")) return failure;
          if (out) value = JsonValue(true);
          break;
        case 'f':
          if (auto failure = readWord("false")) return failure;
          if (out) value = JsonValue(false);
          break;
        case 'n':
          if (auto failure = readWord("null")) return failure;
          if (out) value = JsonValue(nullptr);
          break;
        default:
          if (c == '-' || json_reader_detail::isDigit(c)) {
            JsonNumber number;
            if (auto failure = readNumber(number)) return failure;
            if (out) value = JsonValue(std::move(number));
            break;
          }
          return fail(parse_message::kNotAValue);
      }
      if (!complete) continue;

      // Hand the finished value to the enclosing arrays and objects, closing those that end.
      for (;;) {
        if (stack.empty()) {
          restoreDepth();
          if (out) *out = std::move(value);
          return std::nullopt;
        }
        Frame& frame = stack.back();
        if (out) {
          if (frame.isObject)
            frame.members.push_back(JsonMember{std::move(frame.name), std::move(value), 0});
          else
            frame.elements.push_back(std::move(value));
        }
        int next = skipWhitespace();
        if (next == -1) return fail(parse_message::kNotEnoughInput);
        ++pos_;
        if (next == ',') {
          if (frame.isObject) {
            if (auto failure = readMemberName(frame.name, skipWhitespace())) return failure;
          }
          break;
        }
        if (next != (frame.isObject ? '}' : ']')) return fail(parse_message::kUnexpectedByte);
        closeContainer();
        if (out)
          value = frame.isObject ? JsonValue(JsonObject::fromTextOrder(std::move(frame.members)))
                                 : JsonValue(std::move(frame.elements));
        stack.pop_back();
      }
    }
  }

  // Counts an opened array or object; fails past the nesting limit. Consumes the bracket.
  std::optional<ParseFailure> openContainer() {
    if (depth_ >= maxNesting_) return fail(parse_message::nestingMessage(maxNesting_));
    ++depth_;
    ++pos_;
    return std::nullopt;
  }
  void closeContainer() { --depth_; }

  // After the top value: only whitespace may follow.
  std::optional<ParseFailure> expectEnd() {
    if (skipWhitespace() != -1) return fail(parse_message::kTrailingInput);
    return std::nullopt;
  }

  static ParseFailure fail(std::string_view message,
                           SourceLocation raisedAt = SourceLocation::current()) {
    return ParseFailure{std::string(message), false, raisedAt};
  }

  void advance() { ++pos_; }

  // Reads a member name beginning at `first` (the byte after whitespace), then the colon.
  std::optional<ParseFailure> readMemberName(std::string& name, int first) {
    if (first == -1) return fail(parse_message::kNotEnoughInput);
    if (first != '"') return fail(parse_message::kUnexpectedByte);
    name.clear();
    // Names of one plain byte, like the "t" and "c" of every element, are the common case.
    if (end_ - pos_ >= 3 && buffer_[pos_ + 2] == '"' &&
        json_reader_detail::kPlainByte[static_cast<unsigned char>(buffer_[pos_ + 1])]) {
      name.push_back(buffer_[pos_ + 1]);
      pos_ += 3;
    } else if (auto failure = readString(name)) {
      return failure;
    }
    int colon = skipWhitespace();
    if (colon == -1) return fail(parse_message::kNotEnoughInput);
    if (colon != ':') return fail(parse_message::kNoColon);
    ++pos_;
    return std::nullopt;
  }

  // When the next member name is one plain byte right before its colon, as in pandoc's "t":
  // and "c":, takes name and colon and returns the byte; otherwise takes nothing and returns -1.
  int takeOneByteName() {
    int first = skipWhitespace();
    if (first != '"' || end_ - pos_ < 4 || buffer_[pos_ + 2] != '"' || buffer_[pos_ + 3] != ':' ||
        !json_reader_detail::kPlainByte[static_cast<unsigned char>(buffer_[pos_ + 1])])
      return -1;
    int name = static_cast<unsigned char>(buffer_[pos_ + 1]);
    pos_ += 4;
    return name;
  }

  std::optional<ParseFailure> readWord(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      int c = peekAt(i);
      if (c == -1) return fail(parse_message::kNotEnoughInput);
      if (c != word[i]) return fail(parse_message::kBadWord);
    }
    pos_ += word.size();
    return std::nullopt;
  }

  // Appends the digits of a run; returns how many.
  std::size_t readDigits(std::string& digits) {
    std::size_t count = 0;
    for (;;) {
      while (pos_ < end_ && json_reader_detail::isDigit(buffer_[pos_])) {
        digits.push_back(buffer_[pos_++]);
        ++count;
      }
      if (pos_ < end_ || ensure(1) == 0) return count;
    }
  }

  std::optional<ParseFailure> readNumber(JsonNumber& number) {
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
      int c = peek();
      if (c == -1) return fail(parse_message::kNotEnoughInput);
      if (!json_reader_detail::isDigit(c)) return fail(parse_message::kNoDigits);
    }
    digits_.clear();
    if (peek() == '0') {
      ++pos_;
      if (json_reader_detail::isDigit(peek())) return fail(parse_message::kLeadingZero);
    } else {
      readDigits(digits_);
    }
    std::int64_t fractionDigits = 0;
    if (peek() == '.') {
      ++pos_;
      int c = peek();
      if (c == -1) return fail(parse_message::kNotEnoughInput);
      if (!json_reader_detail::isDigit(c)) return fail(parse_message::kNoDigits);
      fractionDigits = static_cast<std::int64_t>(readDigits(digits_));
    }
    // An exponent belongs to the number only when a digit follows 'e' and its optional sign.
    std::int64_t written = 0;
    bool writtenNegative = false;
    std::string hugeWritten;  // an exponent of more than 18 significant digits, as written
    int e = peek();
    if (e == 'e' || e == 'E') {
      int sign = peekAt(1);
      std::size_t firstDigit = (sign == '+' || sign == '-') ? 2 : 1;
      if (json_reader_detail::isDigit(peekAt(firstDigit))) {
        writtenNegative = sign == '-';
        pos_ += firstDigit;
        exponentDigits_.clear();
        readDigits(exponentDigits_);
        std::string_view significant(exponentDigits_);
        significant.remove_prefix(std::min(significant.find_first_not_of('0'), significant.size()));
        if (significant.size() > 18) {
          hugeWritten = std::string(significant);
        } else {
          for (char d : significant)
            written = written * 10 + (d - '0');
          if (writtenNegative) written = -written;
        }
      }
    }
    std::int64_t exponent;
    if (hugeWritten.empty() && !__builtin_sub_overflow(written, fractionDigits, &exponent)) {
      number = JsonNumber::fromDigits(negative, digits_, exponent);
    } else {
      std::string writtenText = hugeWritten.empty() ? std::to_string(written)
                                                    : (writtenNegative ? "-" : "") + hugeWritten;
      number = JsonNumber::withHugeExponent(negative, digits_,
                                            addToDecimalText(writtenText, -fractionDigits));
    }
    return std::nullopt;
  }

  // Reads a string from its opening quotation mark. The extent is found first (a backslash
  // always takes the next byte with it): input that ends inside the string is "not enough
  // input" even when the bytes before it could not be decoded.
  std::optional<ParseFailure> readString(std::string& out) {
    ++pos_;  // the opening quotation mark
    for (;;) {
      // Copy the run of bytes that stand for themselves, well-formed UTF-8 included.
      std::size_t start = pos_;
      const char* data = buffer_.get();
      for (;;) {
        // Most strings are short: bytes one at a time first, then eight at a time.
        std::size_t shortEnd = std::min(end_, pos_ + 16);
        while (pos_ < shortEnd &&
               json_reader_detail::kPlainByte[static_cast<unsigned char>(data[pos_])])
          ++pos_;
        if (pos_ == shortEnd && pos_ < end_) {
          while (end_ - pos_ >= 8 && !json_reader_detail::hasSpecialByte(data + pos_))
            pos_ += 8;
          while (pos_ < end_ &&
                 json_reader_detail::kPlainByte[static_cast<unsigned char>(data[pos_])])
            ++pos_;
        }
        if (pos_ == end_) break;
        unsigned char c = static_cast<unsigned char>(data[pos_]);
        if (c == '"' || c == '\\') break;
        // From 0x80 up (every other byte is plain): well-formed UTF-8 is taken whole; invalid,
        // or cut off by the end of the buffer, is decided below.
        std::size_t length =
            wellFormedUtf8Length(reinterpret_cast<const unsigned char*>(data + pos_), end_ - pos_);
        if (length == 0) break;
        pos_ += length;
      }
      out.append(data + start, pos_ - start);
      if (pos_ == end_) {
        if (ensure(1) == 0) return fail(parse_message::kNotEnoughInput);
        continue;
      }
      unsigned char c = static_cast<unsigned char>(buffer_[pos_]);
      if (c == '"') {
        ++pos_;
        return std::nullopt;
      }
      if (c >= 0x80) {
        std::size_t available = ensure(4);
        std::size_t length = wellFormedUtf8Length(
            reinterpret_cast<const unsigned char*>(buffer_.get() + pos_), available);
        if (length == 0) {
          ++pos_;
          return skipBadString();
        }
        out.append(buffer_.get() + pos_, length);
        pos_ += length;
        continue;
      }
      // A backslash escape.
      int escaped = peekAt(1);
      if (escaped == -1) return fail(parse_message::kNotEnoughInput);
      pos_ += 2;
      switch (escaped) {
        case '"':
          out.push_back('"');
          continue;
        case '\\':
          out.push_back('\\');
          continue;
        case '/':
          out.push_back('/');
          continue;
        case 'b':
          out.push_back('\b');
          continue;
        case 'f':
          out.push_back('\f');
          continue;
        case 'n':
          out.push_back('\n');
          continue;
        case 'r':
          out.push_back('\r');
          continue;
        case 't':
          out.push_back('\t');
          continue;
        case 'u':
          break;
        default:
          return skipBadString();
      }
      int unit = readHex4(0);
      if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return skipBadString();
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        int low = peekAt(4) == '\\' && peekAt(5) == 'u' ? readHex4(6) : -1;
        if (low < 0xDC00 || low > 0xDFFF) return skipBadString();
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(low) - 0xDC00));
        pos_ += 10;
      } else {
        appendUtf8(out, static_cast<char32_t>(unit));
        pos_ += 4;
      }
    }
  }

  // Four hex digits at the given offset from the read position, or -1.
  int readHex4(std::size_t offset) {
    int unit = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int digit = json_reader_detail::hexValue(peekAt(offset + i));
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  // The string cannot be decoded: find where it ends to tell which failure it is.
  std::optional<ParseFailure> skipBadString() {
    for (;;) {
      int c = peek();
      if (c == -1) return fail(parse_message::kNotEnoughInput);
      ++pos_;
      if (c == '"') return fail(parse_message::kBadString);
      if (c == '\\') {
        if (peek() == -1) return fail(parse_message::kNotEnoughInput);
        ++pos_;
      }
    }
  }

  // Bytes still unread stay in the buffer across refills, so lookahead never loses any.
 private:
  void grow(std::size_t capacity) {
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (end_ > 0) std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }

  ByteSource& source_;
  // Left uninitialised: a small input touches only the pages it fills.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool sourceFailed_ = false;
  std::size_t depth_ = 0;
  std::string digits_;
  std::string exponentDigits_;
  std::string scratch_;
  std::string discard_;
  std::size_t maxNesting_;  // how deep arrays and objects may nest
};

}  // namespace kestavorni
