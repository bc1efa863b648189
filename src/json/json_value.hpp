// One JSON value as a tree, with exact decimal numbers and the program's member order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestavorni {

// An exact decimal: (negative ? -1 : 1) * coefficient * 10^exponent, never rounded.
// Coefficients of up to 19 digits live inline; longer ones keep their digits on the heap.
// A huge exponent (only reachable with absurd input: one written with more than 18 significant
// digits, or one that the fraction's digits push out of the int64 range) keeps its exact decimal
// text, with exponent() saturated at INT64_MIN or INT64_MAX, so that messages can still show it.
class JsonNumber {
 public:
  JsonNumber() = default;
  // `digits` holds the coefficient's decimal digits (leading zeros allowed, empty means zero).
  static JsonNumber fromDigits(bool negative, std::string_view digits, std::int64_t exponent);
  static JsonNumber fromInteger(std::int64_t value);
  // A huge exponent, given as its exact decimal text ("-123...", no leading zeros).
  static JsonNumber withHugeExponent(bool negative, std::string_view digits,
                                     std::string exponentText);

  bool negative() const { return negative_; }
  bool isZero() const;
  // Coefficient digits without leading zeros ("" for zero).
  std::string coefficientDigits() const;
  std::int64_t exponent() const { return exponent_; }
  // The exact exponent as decimal text (differs from exponent() only when it overflowed).
  std::string exponentText() const;
  bool hugeExponent() const { return big_ && !big_->exponentText.empty(); }

  JsonNumber(const JsonNumber& other);
  JsonNumber& operator=(const JsonNumber& other);
  JsonNumber(JsonNumber&& other) noexcept
      : small_(other.small_),
        exponent_(other.exponent_),
        big_(std::move(other.big_)),
        negative_(other.negative_) {}
  JsonNumber& operator=(JsonNumber&&) noexcept = default;
  ~JsonNumber() = default;

  friend bool operator==(const JsonNumber& a, const JsonNumber& b);

 private:
  struct Big {
    std::string digits;        // no leading zeros, longer than 19 digits or beside a huge exponent
    std::string exponentText;  // non-empty only when the exponent overflowed
  };
  std::uint64_t small_ = 0;
  std::int64_t exponent_ = 0;
  std::unique_ptr<Big> big_;
  bool negative_ = false;
};

class JsonValue;
struct JsonMember;

using JsonArray = std::vector<JsonValue>;

// Members are kept in member order; lookups by name scan them (readers look up a handful of
// fixed names per object, so a scan keeps objects compact without hurting the total work).
class JsonObject {
 public:
  // Defined once JsonMember is complete.
  JsonObject();
  JsonObject(const JsonObject& other);
  JsonObject(JsonObject&& other) noexcept;
  JsonObject& operator=(const JsonObject& other);
  JsonObject& operator=(JsonObject&& other) noexcept;
  ~JsonObject();

  // Adds a member after every member added before it; a name already present is ignored.
  void add(std::string name, JsonValue value);
  JsonValue* find(std::string_view name);
  const JsonValue* find(std::string_view name) const;
  const std::vector<JsonMember>& members() const { return members_; }
  std::vector<JsonMember>& members() { return members_; }
  std::size_t size() const;

  // Builds an object from members in text order: the first occurrence of a name wins and the
  // members count as added in reverse text order.
  static JsonObject fromTextOrder(std::vector<JsonMember> members);

  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  std::vector<JsonMember> members_;
};

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : data_(b) {}
  JsonValue(JsonNumber n) : data_(std::move(n)) {}
  JsonValue(std::string s) : data_(std::move(s)) {}
  JsonValue(const char* s) : data_(std::string(s)) {}
  JsonValue(JsonArray a) : data_(std::move(a)) {}
  JsonValue(JsonObject o) : data_(std::move(o)) {}
  JsonValue(const JsonValue&) = default;
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  // Releases nested arrays and objects without recursion: values can nest a million deep.
  ~JsonValue() {
    if (data_.index() >= 4) releaseNested();
  }

  JsonKind kind() const { return static_cast<JsonKind>(data_.index()); }
  bool isNull() const { return kind() == JsonKind::Null; }

  const bool* asBoolean() const { return std::get_if<bool>(&data_); }
  const JsonNumber* asNumber() const { return std::get_if<JsonNumber>(&data_); }
  std::string* asString() { return std::get_if<std::string>(&data_); }
  const std::string* asString() const { return std::get_if<std::string>(&data_); }
  JsonArray* asArray() { return std::get_if<JsonArray>(&data_); }
  const JsonArray* asArray() const { return std::get_if<JsonArray>(&data_); }
  JsonObject* asObject() { return std::get_if<JsonObject>(&data_); }
  const JsonObject* asObject() const { return std::get_if<JsonObject>(&data_); }

  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.data_ == b.data_; }

 private:
  void releaseNested();

  // The index order matches JsonKind.
  std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject> data_;
};

struct JsonMember {
  std::string name;
  JsonValue value;
  std::uint32_t orderKey = 0;  // memberOrderKey(keyHash(name))

  friend bool operator==(const JsonMember& a, const JsonMember& b) {
    return a.name == b.name && a.value == b.value;
  }
};

inline JsonObject::JsonObject() = default;
inline JsonObject::JsonObject(const JsonObject& other) = default;
inline JsonObject::JsonObject(JsonObject&& other) noexcept = default;
inline JsonObject& JsonObject::operator=(const JsonObject& other) = default;
inline JsonObject& JsonObject::operator=(JsonObject&& other) noexcept = default;
inline JsonObject::~JsonObject() = default;
inline std::size_t JsonObject::size() const {
  return members_.size();
}

// The signed decimal text plus delta, exactly ("-12" + 15 gives "3"); for huge exponents.
std::string addToDecimalText(std::string_view signedDecimal, std::int64_t delta);

// 32-bit FNV-1 over the name's UTF-16LE code units, from the start value 0x5B7400A4.
std::uint32_t keyHash(std::string_view utf8Name);

// The hash with its 4-bit groups reversed: members sort by this key, ascending.
constexpr std::uint32_t memberOrderKey(std::uint32_t hash) {
  std::uint32_t key = 0;
  for (int group = 0; group < 8; ++group)
    key = (key << 4) | ((hash >> (4 * group)) & 0xFu);
  return key;
}

}  // namespace kestavorni
