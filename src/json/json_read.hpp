// Reading JSON values into program values: paths, failures and the primitive readers from which
// every document reader is built. The first failure ends a reading.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>
#include "json/source_location.hpp"

#include "json/json_value.hpp"

namespace kestavorni {

// One step from a value into a part of it: a member key or an array index.
struct PathStep {
  std::variant<std::string, std::size_t> step;

  static PathStep key(std::string k) { return PathStep{std::move(k)}; }
  static PathStep index(std::size_t i) { return PathStep{i}; }
  friend bool operator==(const PathStep&, const PathStep&) = default;
};

// Root first.
using ValuePath = std::vector<PathStep>;

// Why a value could not be read, and the path of that value. The path is gathered while the
// failure travels back out of the readers: each reader that took a step towards the failing
// value adds it, so a failure costs one step per level it passes, however deep it was raised
// and however many outer failures later take its place.
struct ReadFailure {
  std::string message;
  SourceLocation raisedAt;
  std::vector<PathStep> stepsOutward;  // innermost first

  void addOuterStep(std::size_t index) { stepsOutward.push_back(PathStep::index(index)); }
  void addOuterStep(std::string_view key) {
    stepsOutward.push_back(PathStep::key(std::string(key)));
  }
  ValuePath path() const { return ValuePath(stepsOutward.rbegin(), stepsOutward.rend()); }
};

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(ReadFailure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  ReadFailure& failure() { return std::get<1>(state_); }

 private:
  std::variant<T, ReadFailure> state_;
};

// "Object", "Array", "String", "Number", "Boolean" or "Null".
std::string_view jsonKindName(JsonKind kind);

// A failure of the value being read; the readers above it add the steps to it.
ReadFailure failWith(std::string message, SourceLocation raisedAt = SourceLocation::current());
// "expected <name>, encountered <kind>"
ReadFailure mismatchFailure(std::string_view expected, JsonKind kind,
                            SourceLocation raisedAt = SourceLocation::current());
// The one word for a value that is no object where an element is expected, or an unknown tag.
inline constexpr std::string_view kNoMatchMessage = "mismatch";
ReadFailure failNoMatch(SourceLocation raisedAt = SourceLocation::current());
// "key \"<key>\" not present", a failure of the object that lacks it.
ReadFailure missingMember(std::string_view key,
                          SourceLocation raisedAt = SourceLocation::current());

std::string formatValuePath(std::span<const PathStep> rootFirst);
std::string formatReadFailure(const ReadFailure& failure);
// A non-zero number as failure messages show it: fixed form for 0 <= E <= 7, else d.ddde<E-1>.
std::string formatNumberForMessage(const JsonNumber& number);
// Whether a key is written after a dot rather than in brackets.
bool isPlainPathKey(std::string_view key);
std::string quotePathKey(std::string_view key);

// Readers take the value (whose strings they may move out) and fail without a path of their
// own: the caller that took the step to the value adds it (readAtStep).
Expected<std::string> textFromJson(JsonValue& value);
Expected<std::int64_t> intFromJson(JsonValue& value);
Expected<bool> boolFromJson(JsonValue& value);
Expected<double> doubleFromJson(JsonValue& value);

template <class Reader>
using ReadResult = std::invoke_result_t<Reader&, JsonValue&>;
template <class Reader>
using ReadValue = std::remove_reference_t<decltype(*std::declval<ReadResult<Reader>&>())>;

// Reads the element at `index`, or the member named `key`, with `reader`; a failure gets the
// step added on its way out. A step is built only for a failure.
template <class Reader>
ReadResult<Reader> readAtStep(std::size_t index, Reader&& reader, JsonValue& value) {
  auto read = reader(value);
  if (!read) read.failure().addOuterStep(index);
  return read;
}
template <class Reader>
ReadResult<Reader> readAtStep(std::string_view key, Reader&& reader, JsonValue& value) {
  auto read = reader(value);
  if (!read) read.failure().addOuterStep(key);
  return read;
}

template <class Reader>
Expected<std::vector<ReadValue<Reader>>> listFromJson(JsonValue& value, Reader&& element) {
  JsonArray* array = value.asArray();
  if (array == nullptr) return mismatchFailure("[a]", value.kind());
  std::vector<ReadValue<Reader>> list;
  list.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    auto item = readAtStep(i, element, (*array)[i]);
    if (!item) return std::move(item.failure());
    list.push_back(std::move(*item));
    (*array)[i] = JsonValue();  // release what has been read
  }
  return list;
}

inline constexpr std::string_view kTupleNames[] = {"",          "", "(a, b)",
                                                   "(a, b, c)", "", "(a, b, c, d, e)"};

// "cannot unpack array of length <length> into a tuple of length <n>"
ReadFailure tupleLengthFailure(std::size_t length, std::size_t n,
                               SourceLocation raisedAt = SourceLocation::current());

namespace detail {
template <std::size_t I, class Tuple, class Reader, class... Rest>
std::optional<ReadFailure> readComponents(JsonArray& array, Tuple& out, Reader& reader,
                                          Rest&... rest) {
  auto component = readAtStep(I, reader, array[I]);
  if (!component) return std::move(component.failure());
  std::get<I>(out) = std::move(*component);
  if constexpr (sizeof...(Rest) > 0)
    return readComponents<I + 1>(array, out, rest...);
  else
    return std::nullopt;
}
}  // namespace detail

// An array of exactly as many elements as readers; kind, then length, then each component.
template <class... Readers>
Expected<std::tuple<ReadValue<Readers>...>> tupleFromJson(JsonValue& value, Readers&&... readers) {
  constexpr std::size_t n = sizeof...(Readers);
  static_assert(n == 2 || n == 3 || n == 5);
  JsonArray* array = value.asArray();
  if (array == nullptr) return mismatchFailure(kTupleNames[n], value.kind());
  if (array->size() != n) return tupleLengthFailure(array->size(), n);
  std::tuple<ReadValue<Readers>...> out;
  if (auto failure = detail::readComponents<0>(*array, out, readers...)) return std::move(*failure);
  return out;
}

// Members in member order; the result ordered by key.
template <class Reader>
Expected<std::vector<std::pair<std::string, ReadValue<Reader>>>> mapFromJson(JsonValue& value,
                                                                             Reader&& reader) {
  JsonObject* object = value.asObject();
  if (object == nullptr) return mismatchFailure("Map k v", value.kind());
  std::vector<std::pair<std::string, ReadValue<Reader>>> map;
  map.reserve(object->size());
  for (JsonMember& member : object->members()) {
    auto item = readAtStep(std::string_view(member.name), reader, member.value);
    if (!item) return std::move(item.failure());
    map.emplace_back(std::move(member.name), std::move(*item));
    member.value = JsonValue();
  }
  std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return map;
}

template <class Reader>
ReadResult<Reader> requiredMember(JsonObject& object, std::string_view key, Reader&& reader) {
  JsonValue* member = object.find(key);
  if (member == nullptr) return missingMember(key);
  return readAtStep(key, reader, *member);
}

// No value when the member is absent or null.
template <class Reader>
Expected<std::optional<ReadValue<Reader>>> optionalMember(JsonObject& object, std::string_view key,
                                                          Reader&& reader) {
  JsonValue* member = object.find(key);
  if (member == nullptr || member->isNull()) return std::optional<ReadValue<Reader>>();
  auto read = readAtStep(key, reader, *member);
  if (!read) return std::move(read.failure());
  return std::optional<ReadValue<Reader>>(std::move(*read));
}

}  // namespace kestavorni
