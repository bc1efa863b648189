/*
 * Converts parsed JSON values into C++ texts, booleans, integers and doubles, and builds the
 * messages for values that do not fit. Each converter checks the kind first and returns a
 * ReadFailure instead of throwing on a mismatch. A failure starts with an empty path; once it has
 * steps, formatReadFailure prints them from the root down, ahead of the message. Numbers arrive as
 * decimal digits with a power of ten, so integers are converted exactly and doubles are rounded
 * once.
 */
#include "json/json_read.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "json/json_text.hpp"
#include "json/unicode_tables.hpp"
#include "json/utf8.hpp"

namespace kestavorni {

std::string_view jsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Object:
      return "Object";
    case JsonKind::Array:
      return "Array";
    case JsonKind::String:
      return "String";
    case JsonKind::Number:
      return "Number";
    case JsonKind::Boolean:
      return "Boolean";
    case JsonKind::Null:
      return "Null";
  }
  return "Null";
}

ReadFailure failWith(std::string message, SourceLocation raisedAt) {
  return ReadFailure{std::move(message), raisedAt, {}};
}

ReadFailure mismatchFailure(std::string_view expected, JsonKind kind, SourceLocation raisedAt) {
  std::string message = "expected ";
  message.append(expected);
  message.append(", encountered ");
  message.append(jsonKindName(kind));
  return failWith(std::move(message), raisedAt);
}

ReadFailure failNoMatch(SourceLocation raisedAt) {
  return failWith(std::string(kNoMatchMessage), raisedAt);
}

ReadFailure missingMember(std::string_view key, SourceLocation raisedAt) {
  std::string message = "key \"";
  message.append(key);
  message.append("\" not present");
  return failWith(std::move(message), raisedAt);
}

ReadFailure tupleLengthFailure(std::size_t length, std::size_t n, SourceLocation raisedAt) {
  return failWith("cannot unpack array of length " + std::to_string(length) +
                      " into a tuple of length " + std::to_string(n),
                  raisedAt);
}

bool isPlainPathKey(std::string_view key) {
  if (key.empty()) return false;
  if (!isPathKeyStart(takeCodePoint(key))) return false;
  // The view is this function's own copy; takeCodePoint shortens it until nothing is left.
  while (!key.empty())
    if (!isPathKeyContinue(takeCodePoint(key))) return false;
  return true;
}

std::string quotePathKey(std::string_view key) {
  std::string out = "['";
  for (char c : key) {
    // Quotes and backslashes are escaped so that the key's end stays recognisable: it's becomes
    // ['it\'s'].
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.append("']");
  return out;
}

// Steps are appended without separators of their own: index 2 followed by an empty key gives
// $[2]['']. An empty path gives $ alone.
std::string formatValuePath(std::span<const PathStep> rootFirst) {
  std::string out = "$";
  for (const PathStep& step : rootFirst) {
    if (const std::size_t* index = std::get_if<std::size_t>(&step.step)) {
      out.push_back('[');
      out.append(std::to_string(*index));
      out.push_back(']');
      continue;
    }
    const std::string& key = std::get<std::string>(step.step);
    if (isPlainPathKey(key)) {
      out.push_back('.');
      out.append(key);
    } else {
      out.append(quotePathKey(key));
    }
  }
  return out;
}

std::string formatReadFailure(const ReadFailure& failure) {
  return "Error in " + formatValuePath(failure.path()) + ": " + failure.message;
}

std::string formatNumberForMessage(const JsonNumber& number) {
  return formatScaledNumber(number);
}

Expected<std::string> textFromJson(JsonValue& value) {
  std::string* text = value.asString();
  if (text == nullptr) return mismatchFailure("String", value.kind());
  // Takes the string out of the value, so a value can be read as text only once; after a mismatch
  // it is left as it was.
  return std::move(*text);
}

Expected<bool> boolFromJson(JsonValue& value) {
  const bool* b = value.asBoolean();
  if (b == nullptr) return mismatchFailure("Bool", value.kind());
  return *b;
}

namespace {

// The integer value of a number, when it is an integer that fits in 64 bits.
std::optional<std::int64_t> exactInt64(const JsonNumber& number) {
  // Zero has to leave here: the loop below stops at a nonzero digit, and a coefficient of zeros
  // would run it past the front of the string.
  if (number.isZero()) return 0;
  if (number.hugeExponent()) return std::nullopt;  // never an integer in range
  std::string digits = number.coefficientDigits();
  std::int64_t exponent = number.exponent();
  // Trailing zeros move into the exponent, so that only true fractions keep a negative one: 120
  // with exponent -1 becomes 12 with 0 and passes, while 150 with -2 becomes 15 with -1 and is
  // refused.
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  // Decided from the exponent alone when it puts the value out of range, without building it.
  if (exponent < 0 || exponent > 18 || digits.size() + static_cast<std::size_t>(exponent) > 19)
    return std::nullopt;
  // At most 19 digits: below 10^19, which fits in 64 unsigned bits.
  std::uint64_t magnitude = 0;
  for (char d : digits)
    magnitude = magnitude * 10 + static_cast<unsigned>(d - '0');
  for (std::int64_t i = 0; i < exponent; ++i)
    magnitude *= 10;
  // Negative numbers reach one further: 9223372036854775808 is accepted with a minus sign and
  // refused without.
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
                              (number.negative() ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  // Negated while still unsigned, because the lowest value has no positive counterpart in
  // std::int64_t.
  if (number.negative()) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

Expected<std::int64_t> intFromJson(JsonValue& value) {
  const JsonNumber* number = value.asNumber();
  if (number == nullptr) return mismatchFailure("Int", value.kind());
  if (auto integer = exactInt64(*number)) return *integer;
  return failWith("Int is either floating or will cause over or underflow: " +
                  formatNumberForMessage(*number));
}

Expected<double> doubleFromJson(JsonValue& value) {
  // Tested before the number check, which would otherwise report null as a mismatch.
  if (value.isNull()) return std::numeric_limits<double>::quiet_NaN();
  const JsonNumber* number = value.asNumber();
  if (number == nullptr) return mismatchFailure("Double", value.kind());
  // The sign is dropped here: a negative zero also gives 0.0.
  if (number->isZero()) return 0.0;
  const double sign = number->negative() ? -1.0 : 1.0;
  std::string digits = number->coefficientDigits();
  // value = 0.digits * 10^E; far outside the range of doubles the answer needs no rounding.
  std::int64_t E = 0;
  // For 125 with exponent -2, E is 3 - 2 = 1, as 1.25 = 0.125 * 10^1. Doubles end near 10^308 and
  // 10^-324, so the bounds of 400 leave a margin, and closer cases are left to from_chars. A huge
  // exponent is judged by the sign of its text, not by E.
  if (number->hugeExponent() ||
      __builtin_add_overflow(static_cast<std::int64_t>(digits.size()), number->exponent(), &E) ||
      E > 400 || E < -400) {
    bool large = number->hugeExponent() ? !number->exponentText().starts_with('-') : E > 0;
    return large ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
  }
  // Puts the digits behind the point to match E: 125 with E = 1 is parsed as 0.125e1.
  std::string text = number->negative() ? "-0." : "0.";
  text.append(digits);
  text.push_back('e');
  text.append(std::to_string(E));
  double result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  (void)end;
  // from_chars leaves result untouched here and does not say which end was passed, so E decides:
  // 2e308 has E = 309 and becomes infinity, 1e-400 has E = -399 and becomes zero, each with its
  // sign.
  if (error == std::errc::result_out_of_range)
    return E > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
  return result;
}

}  // namespace kestavorni
