/*
 * Builds, copies, compares and releases JSON values, keeping numbers as exact digits and object
 * members sorted by a key derived from a hash of their name. A member's key is computed as it
 * enters an object, one at a time through add() or in bulk through fromTextOrder(), and members
 * with equal keys stay in the order in which they count as added. The decimal text arithmetic at
 * the end works on digit strings where empty means zero, the form long coefficients are stored in
 * too. On release, nested containers move to a heap list, so nesting depth costs no stack.
 */
#include "json/json_value.hpp"

#include <algorithm>
#include <charconv>

namespace kestavorni {

namespace {

// The result views the caller's characters: "0070" gives "70", and "000" gives the empty view that
// stands for zero.
std::string_view withoutLeadingZeros(std::string_view digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

}  // namespace

JsonNumber JsonNumber::fromDigits(bool negative, std::string_view digits, std::int64_t exponent) {
  JsonNumber number;
  number.negative_ = negative;
  number.exponent_ = exponent;
  digits = withoutLeadingZeros(digits);
  // Nineteen nines still fit in 64 unsigned bits while some 20-digit numbers do not, so the loop
  // below cannot wrap. Zeros are stripped first, so padding never pushes a short number onto the
  // heap.
  if (digits.size() <= 19) {
    std::uint64_t value = 0;
    for (char d : digits)
      value = value * 10 + static_cast<std::uint64_t>(d - '0');
    number.small_ = value;
  } else {
    // The empty exponent text marks an ordinary exponent; hugeExponent() tests for it.
    number.big_ = std::make_unique<Big>(Big{std::string(digits), {}});
  }
  return number;
}

JsonNumber JsonNumber::fromInteger(std::int64_t value) {
  JsonNumber number;
  number.negative_ = value < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN defined: it gives 9223372036854775808, which
  // the signed type cannot hold.
  number.small_ =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return number;
}

JsonNumber JsonNumber::withHugeExponent(bool negative, std::string_view digits,
                                        std::string exponentText) {
  JsonNumber number;
  number.negative_ = negative;
  // The sign has to be read before the text is moved into Big below.
  number.exponent_ = exponentText.starts_with('-') ? INT64_MIN : INT64_MAX;
  // Big is allocated even for short or empty digits, since the exponent text lives there. That is
  // why isZero() looks at the digits inside Big and not just at small_.
  number.big_ =
      std::make_unique<Big>(Big{std::string(withoutLeadingZeros(digits)), std::move(exponentText)});
  return number;
}

JsonNumber::JsonNumber(const JsonNumber& other)
    : small_(other.small_),
      exponent_(other.exponent_),
      big_(other.big_ ? std::make_unique<Big>(*other.big_) : nullptr),
      negative_(other.negative_) {}

JsonNumber& JsonNumber::operator=(const JsonNumber& other) {
  // The copy is complete before the move assignment replaces anything, so a failed allocation
  // leaves this number as it was.
  if (this != &other) *this = JsonNumber(other);
  return *this;
}

std::string JsonNumber::coefficientDigits() const {
  if (big_) return big_->digits;
  // Zero gives "" and not "0", matching what the heap form stores for it.
  if (small_ == 0) return {};
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, small_).ptr;
  return std::string(buffer, end);
}

std::string JsonNumber::exponentText() const {
  if (hugeExponent()) return big_->exponentText;
  return std::to_string(exponent_);
}

bool JsonNumber::isZero() const {
  return big_ ? big_->digits.empty() : small_ == 0;
}

// Compares representations, not numeric values: 10 with exponent 0 differs from 1 with exponent 1,
// and a negative zero differs from a positive one. Exponents are compared as text because huge
// ones all saturate to the same two integers.
bool operator==(const JsonNumber& a, const JsonNumber& b) {
  return a.negative_ == b.negative_ && a.exponentText() == b.exponentText() &&
         a.coefficientDigits() == b.coefficientDigits();
}

std::uint32_t keyHash(std::string_view name) {
  std::uint32_t hash = 0x5B7400A4u;
  // Feeds one UTF-16 unit, low byte first: 0x0041 mixes 0x41 and then 0x00.
  auto mix = [&hash](std::uint32_t unit) {
    hash = (hash * 16777619u) ^ (unit & 0xFFu);
    hash = (hash * 16777619u) ^ (unit >> 8);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = p + name.size();
  while (p < end) {
    std::uint32_t cp = *p;
    int extra = cp < 0x80 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
    // Clears the length bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three further bytes.
    if (extra > 0) cp &= (0x3Fu >> extra);
    ++p;
    for (int i = 0; i < extra && p < end; ++i, ++p)
      cp = (cp << 6) | (*p & 0x3Fu);
    if (cp >= 0x10000) {
      // Code points above the 16-bit range count as a surrogate pair: U+1F600 leaves 0xF600, which
      // mixes 0xD83D and then 0xDE00.
      cp -= 0x10000;
      mix(0xD800u + (cp >> 10));
      mix(0xDC00u + (cp & 0x3FFu));
    } else {
      mix(cp);
    }
  }
  return hash;
}

void JsonObject::add(std::string name, JsonValue value) {
  if (find(name) != nullptr) return;
  std::uint32_t key = memberOrderKey(keyHash(name));
  // upper_bound lands behind members with the same key, so names whose hashes collide stay in the
  // order they were added.
  auto at = std::upper_bound(members_.begin(), members_.end(), key,
                             [](std::uint32_t k, const JsonMember& m) { return k < m.orderKey; });
  members_.insert(at, JsonMember{std::move(name), std::move(value), key});
}

// The pointer leads into the member vector, so a later add() can invalidate it.
JsonValue* JsonObject::find(std::string_view name) {
  for (auto& member : members_)
    if (member.name == name) return &member.value;
  return nullptr;
}

const JsonValue* JsonObject::find(std::string_view name) const {
  return const_cast<JsonObject*>(this)->find(name);
}

JsonObject JsonObject::fromTextOrder(std::vector<JsonMember> members) {
  for (auto& member : members)
    member.orderKey = memberOrderKey(keyHash(member.name));
  // Later text first among equal keys (members count as added in reverse text order).
  std::reverse(members.begin(), members.end());
  // The sort must be stable to keep the reversed text order among equal keys. If x and y collide,
  // the text x, y, x' becomes the run x', y, x; the first x survives and the result is y, x.
  std::stable_sort(members.begin(), members.end(), [](const JsonMember& a, const JsonMember& b) {
    return a.orderKey < b.orderKey;
  });
  // Equal names share a key, so duplicates sit within one run of equal keys; the first
  // occurrence in the text, which is the last one in the run, is kept.
  JsonObject object;
  object.members_.reserve(members.size());
  for (std::size_t start = 0; start < members.size();) {
    std::size_t end = start + 1;
    while (end < members.size() && members[end].orderKey == members[start].orderKey)
      ++end;
    if (end - start == 1) {
      object.members_.push_back(std::move(members[start]));
    } else {
      // Sort positions of the run by name, latest text position first within a name, so that
      // the survivor of each name is found in n log n even for crafted collisions.
      std::vector<std::size_t> order(end - start);
      for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = start + i;
      // Sorting positions leaves the members themselves in place. Stability keeps positions
      // ascending within a name, so the last one of each name is the earliest in the text.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return members[a].name < members[b].name;
      });
      std::vector<bool> keep(end - start, false);
      for (std::size_t i = 0; i < order.size(); ++i) {
        bool lastOfName =
            i + 1 == order.size() || members[order[i + 1]].name != members[order[i]].name;
        if (lastOfName) keep[order[i] - start] = true;
      }
      // Survivors are moved out in run order, not name order, and only after all name comparisons
      // are done.
      for (std::size_t i = start; i < end; ++i)
        if (keep[i - start]) object.members_.push_back(std::move(members[i]));
    }
    start = end;
  }
  return object;
}

// Members are compared position by position, and their order keys take no part.
bool operator==(const JsonObject& a, const JsonObject& b) {
  return a.members_ == b.members_;
}

namespace {

// Moves the nested arrays and objects among the value's children to `pending`.
void takeNestedChildren(JsonValue& value, std::vector<JsonValue>& pending) {
  auto take = [&pending](JsonValue& child) {
    if (child.kind() == JsonKind::Array || child.kind() == JsonKind::Object) {
      pending.push_back(std::move(child));
      // A moved-from container keeps its kind: left so, the parent's own release would find
      // it nested and take it out once more.
      child = JsonValue();
    }
  };
  if (JsonArray* array = value.asArray()) {
    for (JsonValue& element : *array)
      take(element);
  } else if (JsonObject* object = value.asObject()) {
    for (JsonMember& member : object->members())
      take(member.value);
  }
}

// The value must be an array or object, since asObject() is dereferenced unchecked; the
// destructor's index test ensures it.
bool hasNestedChildren(const JsonValue& value) {
  auto nested = [](const JsonValue& child) {
    return child.kind() == JsonKind::Array || child.kind() == JsonKind::Object;
  };
  if (const JsonArray* array = value.asArray())
    return std::any_of(array->begin(), array->end(), nested);
  const auto& members = value.asObject()->members();
  return std::any_of(members.begin(), members.end(),
                     [&](const JsonMember& m) { return nested(m.value); });
}

}  // namespace

void JsonValue::releaseNested() {
  // Spares flat containers the work list. It also ends the recursion: containers emptied by the
  // loop below come back here through their destructors and return at once.
  if (!hasNestedChildren(*this)) return;
  // Children taken out first leave only flat values behind, so no destructor below recurses.
  std::vector<JsonValue> pending;
  takeNestedChildren(*this, pending);
  while (!pending.empty()) {
    // Moved into a local first, because taking its children pushes to `pending` and may reallocate
    // it. For [[[1]]] the list holds [[1]], then [1], then nothing.
    JsonValue value = std::move(pending.back());
    pending.pop_back();
    takeNestedChildren(value, pending);
  }
}

}  // namespace kestavorni

namespace kestavorni {

namespace {

// Magnitudes as decimal digit strings without leading zeros ("" is zero).
int compareMagnitudes(std::string_view a, std::string_view b) {
  // Without leading zeros the longer string is the larger number, and at equal length text order
  // is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

std::string addMagnitudes(std::string_view a, std::string_view b) {
  std::string sum;
  int carry = 0;
  // A carry left after the last digit earns one more round: "99" and "1" produce 0, 0, 1, reversed
  // to "100".
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    sum.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  std::reverse(sum.begin(), sum.end());
  return sum;
}

// a - b for a >= b.
std::string subtractMagnitudes(std::string_view a, std::string_view b) {
  std::string difference;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    // d lies between -10 and 9, so adding 10 gives the right digit whether or not it borrowed.
    // "100" minus "1" yields 9, 9, 0, and the loop below drops that final zero.
    difference.push_back(static_cast<char>('0' + (d + 10) % 10));
  }
  while (!difference.empty() && difference.back() == '0')
    difference.pop_back();
  std::reverse(difference.begin(), difference.end());
  return difference;
}

}  // namespace

std::string addToDecimalText(std::string_view text, std::int64_t delta) {
  bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  text = withoutLeadingZeros(text);
  bool deltaNegative = delta < 0;
  std::uint64_t deltaMagnitude =
      deltaNegative ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
  // Zero must become empty here, or compareMagnitudes() would take "0" as longer than an empty
  // text.
  std::string deltaText = deltaMagnitude == 0 ? std::string() : std::to_string(deltaMagnitude);
  std::string magnitude;
  bool resultNegative;
  // Equal signs add magnitudes; otherwise the smaller is subtracted from the larger, whose sign
  // wins. For "-12" and 15, 12 is below 15, so the result is 3 with the delta's sign.
  if (negative == deltaNegative) {
    magnitude = addMagnitudes(text, deltaText);
    resultNegative = negative;
  } else if (compareMagnitudes(text, deltaText) >= 0) {
    magnitude = subtractMagnitudes(text, deltaText);
    resultNegative = negative;
  } else {
    magnitude = subtractMagnitudes(deltaText, text);
    resultNegative = deltaNegative;
  }
  // Opposite values cancel to an empty magnitude, which must not pick up a minus sign.
  if (magnitude.empty()) return "0";
  return resultNegative ? "-" + magnitude : magnitude;
}

}  // namespace kestavorni
