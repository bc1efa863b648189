// The compact JSON writer: a bounded buffer handed to the sink whenever it fills.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json_text.hpp"

namespace kestavorni {

namespace {

// For each byte below 0x80: 0 when it stands for itself, else the letter of its short escape,
// or 'u' for the \u00xx form. Bytes from 0x80 up are handled apart.
constexpr auto kEscapes = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 0x20; ++c)
    table[c] = 'u';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace

// The minimum keeps the capacity above zero, without which the loop in rawInPieces() would never
// advance.
JsonWriter::JsonWriter(ByteSink& sink, std::size_t bufferSize)
    : sink_(sink), capacity_(std::max<std::size_t>(bufferSize, 64)), buffer_(new char[capacity_]) {}

// After a failed write the sink is not called again and further bytes are dropped, so callers can
// keep writing and learn of the failure from flush().
void JsonWriter::spill() {
  if (!failed_ && used_ > 0 && !sink_.write(buffer_.get(), used_)) failed_ = true;
  used_ = 0;
}

bool JsonWriter::flush() {
  spill();
  return !failed_;
}

// Spills only when the buffer is full and more bytes are waiting, so the tail stays buffered until
// flush(). A piece may end in the middle of a UTF-8 sequence.
void JsonWriter::rawInPieces(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == capacity_) spill();
    std::size_t count = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), count);
    used_ += count;
    bytes.remove_prefix(count);
  }
}

void JsonWriter::string(std::string_view text) {
  raw('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const auto* run = p;
    // The test for 0x80 comes first because kEscapes has just 128 entries. 0xED stops the run,
    // being the lead byte that surrogates share with ordinary characters.
    while (p < end && (*p >= 0x80 ? *p != 0xED : kEscapes[*p] == 0))
      ++p;
    raw(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
    if (p == end) break;
    unsigned char c = *p;
    if (c == 0xED) {
      // ED A0..BF encodes a surrogate code point, which JSON text cannot carry.
      if (end - p >= 3 && p[1] >= 0xA0 && p[1] <= 0xBF) {
        raw("\xEF\xBF\xBD");
        p += 3;
      } else {
        // Only the lead byte is written here; the bytes after it go out with the next run.
        raw(static_cast<char>(c));
        ++p;
      }
      continue;
    }
    char escape = kEscapes[c];
    raw('\\');
    if (escape == 'u') {
      constexpr char kHex[] = "0123456789abcdef";
      raw("u00");
      raw(kHex[c >> 4]);
      raw(kHex[c & 0xF]);
    } else {
      raw(escape);
    }
    ++p;
  }
  raw('"');
}

void JsonWriter::integer(std::int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonWriter::number(double value) {
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(value)) {
    raw("null");
    return;
  }
  // Negative zero also compares equal to 0, so its sign is dropped.
  if (value == 0) {
    raw('0');
    return;
  }
  // Scientific form gives the shortest round-trip digits: "d.ddde+XX".
  char text[40];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  std::string_view form(text, static_cast<std::size_t>(end - text));
  bool negative = form.starts_with('-');
  if (negative) form.remove_prefix(1);
  std::size_t e = form.find('e');
  char digits[24];
  std::size_t count = 0;
  for (char c : form.substr(0, e))
    if (c != '.') digits[count++] = c;
  int written = 0;
  // from_chars accepts a minus sign but no plus, so a '+' has to be skipped.
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(),
                  written);
  // value = 0.d1..dn * 10^(written + 1), held as coefficient d1..dn with exponent written+1-n.
  std::int64_t exponent = written + 1 - static_cast<std::int64_t>(count);
  raw(formatJsonNumber(negative, std::string_view(digits, count), exponent));
}

void JsonWriter::number(const JsonNumber& value) {
  raw(formatJsonNumber(value));
}

namespace {

// digits: d1..dn without leading zeros, n > 0; E as decimal text when it is huge.
std::string scaledForm(bool negative, std::string_view digits, std::int64_t E,
                       std::string_view hugeE) {
  std::string out;
  if (negative) out.push_back('-');
  // The value is 0.d1..dn * 10^E, so dropping trailing zeros changes neither it nor E. One digit
  // must remain for the code below.
  while (digits.size() > 1 && digits.back() == '0')
    digits.remove_suffix(1);
  // Plain notation covers E from 0 to 7. With E = 2, "5" becomes 50.0 and "1234" becomes 12.34.
  if (hugeE.empty() && E >= 0 && E <= 7) {
    if (E == 0) {
      out.append("0.");
      out.append(digits);
      return out;
    }
    auto whole = static_cast<std::size_t>(E);
    if (digits.size() <= whole) {
      out.append(digits);
      out.append(whole - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits.substr(0, whole));
      out.push_back('.');
      out.append(digits.substr(whole));
    }
    return out;
  }
  // Scientific form puts one digit before the point, hence the exponent E - 1: "15" with E = 9
  // gives 1.5e8, and a lone "1" gives 1.0e8.
  out.push_back(digits[0]);
  out.push_back('.');
  out.append(digits.size() > 1 ? digits.substr(1) : "0");
  out.push_back('e');
  out.append(hugeE.empty() ? std::to_string(E - 1) : addToDecimalText(hugeE, -1));
  return out;
}

}  // namespace

// The number must not be zero, because scaledForm() reads the first digit; formatJsonNumber()
// handles zero before calling this.
std::string formatScaledNumber(const JsonNumber& number) {
  std::string digits = number.coefficientDigits();
  auto count = static_cast<std::int64_t>(digits.size());
  // E = (number of digits) + exponent, exactly.
  std::int64_t E = 0;
  std::string hugeE;
  // When the sum leaves the int64 range or the exponent is already huge, it is formed as text
  // instead. A non-empty hugeE makes scaledForm() ignore E.
  if (number.hugeExponent() || __builtin_add_overflow(count, number.exponent(), &E))
    hugeE = addToDecimalText(number.exponentText(), count);
  return scaledForm(number.negative(), digits, E, hugeE);
}

std::string formatJsonNumber(const JsonNumber& number) {
  if (!number.hugeExponent() && number.exponent() >= 0 && number.exponent() <= 1024)
    return formatJsonNumber(number.negative(), number.coefficientDigits(), number.exponent());
  // Zero keeps a trace of its exponent: "0" for 0 to 1024, "0.0" for any other.
  if (number.isZero()) return "0.0";
  return formatScaledNumber(number);
}

std::string formatJsonNumber(bool negative, std::string_view digits, std::int64_t exponent) {
  // The limit bounds how many zeros are written out: exponent 1024 on "1" gives 1025 characters,
  // while 1025 gives 1.0e1025.
  if (exponent >= 0 && exponent <= 1024) {
    if (digits.empty()) return "0";
    std::string out;
    if (negative) out.push_back('-');
    out.append(digits);
    out.append(static_cast<std::size_t>(exponent), '0');
    return out;
  }
  if (digits.empty()) return "0.0";
  // This sum is not checked for overflow, so callers pass moderate exponents; the JsonNumber
  // overload sends the others through formatScaledNumber().
  return scaledForm(negative, digits, static_cast<std::int64_t>(digits.size()) + exponent, {});
}

void writeJsonText(const JsonValue& root, JsonWriter& writer) {
  // An explicit stack: values can nest as deeply as the reader allows.
  struct Open {
    // Points into the caller's tree, which must stay unchanged during the walk.
    const JsonValue* container;
    std::size_t next;
  };
  std::vector<Open> open;
  const JsonValue* value = &root;
  for (;;) {
    switch (value->kind()) {
      case JsonKind::Null:
        writer.raw("null");
        break;
      case JsonKind::Boolean:
        writer.raw(*value->asBoolean() ? "true" : "false");
        break;
      case JsonKind::Number:
        writer.number(*value->asNumber());
        break;
      case JsonKind::String:
        writer.string(*value->asString());
        break;
      case JsonKind::Array:
        writer.raw('[');
        open.push_back({value, 0});
        break;
      case JsonKind::Object:
        writer.raw('{');
        open.push_back({value, 0});
        break;
    }
    value = nullptr;
    // Finds the next value to write, closing each finished container on the way. In [[1],2], after
    // the 1 this writes "]", then the comma, and stops at the 2.
    while (value == nullptr && !open.empty()) {
      Open& top = open.back();
      if (const JsonArray* array = top.container->asArray()) {
        if (top.next == array->size()) {
          writer.raw(']');
          open.pop_back();
          continue;
        }
        if (top.next > 0) writer.raw(',');
        // The index advances before the child is visited, so returning to this container continues
        // with the following sibling.
        value = &(*array)[top.next++];
      } else {
        const auto& members = top.container->asObject()->members();
        if (top.next == members.size()) {
          writer.raw('}');
          open.pop_back();
          continue;
        }
        if (top.next > 0) writer.raw(',');
        const JsonMember& member = members[top.next++];
        writer.string(member.name);
        writer.raw(':');
        value = &member.value;
      }
    }
    // No next value means the stack is empty and the root is complete.
    if (value == nullptr) return;
  }
}

std::string writeJsonText(const JsonValue& value) {
  StringSink sink;
  JsonWriter writer(sink);
  writeJsonText(value, writer);
  // The end of the text is still in the writer's buffer, so this must come before the sink's text
  // is taken.
  writer.flush();
  return std::move(sink.text);
}

}  // namespace kestavorni
