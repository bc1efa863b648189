// Reading JSON values into program values: paths, failures and the primitive readers from which
// every document reader is built. The first failure ends a reading and travels back unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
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

struct ReadFailure {
  ValuePath path;
  std::string message;
  SourceLocation raisedAt;
};

// The path of the value being read, innermost step first: each step lives in the frame of the
// reader that took it, so descending costs nothing and a ValuePath is built only for a failure.
class PathNode {
 public:
  // The root, written "$".
  PathNode() = default;
  PathNode(const PathNode& parent, std::string_view key) : parent_(&parent), key_(key) {}
  PathNode(const PathNode& parent, std::size_t index)
      : parent_(&parent), index_(index), isIndex_(true) {}
  PathNode(const PathNode&) = delete;
  PathNode& operator=(const PathNode&) = delete;

  ValuePath toValuePath() const;

 private:
  const PathNode* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool isIndex_ = false;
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

ReadFailure failAt(const PathNode& at, std::string message,
                   SourceLocation raisedAt = SourceLocation::current());
// "expected <name>, encountered <kind>"
ReadFailure mismatchFailure(std::string_view expected, const JsonValue& value, const PathNode& at,
                            SourceLocation raisedAt = SourceLocation::current());
// The one word for a value that is no object where an element is expected, or an unknown tag.
inline constexpr std::string_view kNoMatchMessage = "mismatch";
ReadFailure failNoMatch(const PathNode& at, SourceLocation raisedAt = SourceLocation::current());

std::string formatValuePath(const ValuePath& path);
std::string formatReadFailure(const ReadFailure& failure);
// A non-zero number as failure messages show it: fixed form for 0 <= E <= 7, else d.ddde<E-1>.
std::string formatNumberForMessage(const JsonNumber& number);
// Whether a key is written after a dot rather than in brackets.
bool isPlainPathKey(std::string_view key);
std::string quotePathKey(std::string_view key);

// Readers take the value (whose strings they may move out) and the path at which it stands.
Expected<std::string> textFromJson(JsonValue& value, const PathNode& at);
Expected<std::int64_t> intFromJson(JsonValue& value, const PathNode& at);
Expected<bool> boolFromJson(JsonValue& value, const PathNode& at);
Expected<double> doubleFromJson(JsonValue& value, const PathNode& at);

template <class Reader>
using ReadResult = std::invoke_result_t<Reader&, JsonValue&, const PathNode&>;
template <class Reader>
using ReadValue = std::remove_reference_t<decltype(*std::declval<ReadResult<Reader>&>())>;

// Reads `value` with `reader` one step below `parent`.
template <class Reader>
ReadResult<Reader> readAtStep(const PathNode& parent, std::size_t index, Reader&& reader,
                              JsonValue& value) {
  PathNode at(parent, index);
  return reader(value, at);
}
template <class Reader>
ReadResult<Reader> readAtStep(const PathNode& parent, std::string_view key, Reader&& reader,
                              JsonValue& value) {
  PathNode at(parent, key);
  return reader(value, at);
}

template <class Reader>
Expected<std::vector<ReadValue<Reader>>> listFromJson(JsonValue& value, const PathNode& at,
                                                      Reader&& element) {
  JsonArray* array = value.asArray();
  if (array == nullptr) return mismatchFailure("[a]", value, at);
  std::vector<ReadValue<Reader>> list;
  list.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    auto item = readAtStep(at, i, element, (*array)[i]);
    if (!item) return std::move(item.failure());
    list.push_back(std::move(*item));
    (*array)[i] = JsonValue();  // release what has been read
  }
  return list;
}

inline constexpr std::string_view kTupleNames[] = {"",          "", "(a, b)",
                                                   "(a, b, c)", "", "(a, b, c, d, e)"};

namespace detail {
template <std::size_t I, class Tuple, class Reader, class... Rest>
std::optional<ReadFailure> readComponents(JsonArray& array, const PathNode& at, Tuple& out,
                                          Reader& reader, Rest&... rest) {
  auto component = readAtStep(at, I, reader, array[I]);
  if (!component) return std::move(component.failure());
  std::get<I>(out) = std::move(*component);
  if constexpr (sizeof...(Rest) > 0)
    return readComponents<I + 1>(array, at, out, rest...);
  else
    return std::nullopt;
}
}  // namespace detail

// An array of exactly as many elements as readers; kind, then length, then each component.
template <class... Readers>
Expected<std::tuple<ReadValue<Readers>...>> tupleFromJson(JsonValue& value, const PathNode& at,
                                                          Readers&&... readers) {
  constexpr std::size_t n = sizeof...(Readers);
  static_assert(n == 2 || n == 3 || n == 5);
  JsonArray* array = value.asArray();
  if (array == nullptr) return mismatchFailure(kTupleNames[n], value, at);
  if (array->size() != n)
    return failAt(at, "cannot unpack array of length " + std::to_string(array->size()) +
                          " into a tuple of length " + std::to_string(n));
  std::tuple<ReadValue<Readers>...> out;
  if (auto failure = detail::readComponents<0>(*array, at, out, readers...))
    return std::move(*failure);
  return out;
}

// Members in member order; the result ordered by key.
template <class Reader>
Expected<std::vector<std::pair<std::string, ReadValue<Reader>>>> mapFromJson(JsonValue& value,
                                                                             const PathNode& at,
                                                                             Reader&& reader) {
  JsonObject* object = value.asObject();
  if (object == nullptr) return mismatchFailure("Map k v", value, at);
  std::vector<std::pair<std::string, ReadValue<Reader>>> map;
  map.reserve(object->size());
  for (JsonMember& member : object->members()) {
    auto item = readAtStep(at, std::string_view(member.name), reader, member.value);
    if (!item) return std::move(item.failure());
    map.emplace_back(std::move(member.name), std::move(*item));
    member.value = JsonValue();
  }
  std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return map;
}

// "key \"<key>\" not present", at the object's own path.
ReadFailure missingMember(std::string_view key, const PathNode& objectPath,
                          SourceLocation raisedAt = SourceLocation::current());

template <class Reader>
ReadResult<Reader> requiredMember(JsonObject& object, const PathNode& objectPath,
                                  std::string_view key, Reader&& reader) {
  JsonValue* member = object.find(key);
  if (member == nullptr) return missingMember(key, objectPath);
  return readAtStep(objectPath, key, reader, *member);
}

// No value when the member is absent or null.
template <class Reader>
Expected<std::optional<ReadValue<Reader>>> optionalMember(JsonObject& object,
                                                          const PathNode& objectPath,
                                                          std::string_view key, Reader&& reader) {
  JsonValue* member = object.find(key);
  if (member == nullptr || member->isNull()) return std::optional<ReadValue<Reader>>();
  auto read = readAtStep(objectPath, key, reader, *member);
  if (!read) return std::move(read.failure());
  return std::optional<ReadValue<Reader>>(std::move(*read));
}

}  // namespace kestavorni
