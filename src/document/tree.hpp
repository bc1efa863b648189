// pandoc's document tree as the filter holds it between reading and writing.
// Texts are UTF-8 in std::string (byte order is code point order). Constructors with more than
// one field keep them behind a Box, so that an Inline or Block costs little beside its own data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/short_text.hpp"

namespace kestavorni {

using Text = std::string;

// A heap-held value with value semantics: copies are deep, moves take the pointer.
template <class T>
class Box {
 public:
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.ptr_ == *b.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

// Whether T is one of the variant's alternatives.
template <class T, class Variant>
struct IsAlternative;
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {
};

// T holds the fields of one of the variant's constructors, boxed there or not.
template <class T, class Variant>
concept FieldsOf = IsAlternative<std::remove_cvref_t<T>, Variant>::value ||
    IsAlternative<Box<std::remove_cvref_t<T>>, Variant>::value;

// The variant holding `value` as its own alternative, or boxed when that is the alternative;
// naming the alternative spares the compiler from weighing every conversion.
template <class Variant, class T>
Variant holding(T&& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (IsAlternative<U, Variant>::value)
    return Variant(std::in_place_type<U>, std::forward<T>(value));
  else
    return Variant(std::in_place_type<Box<U>>, Box<U>(std::forward<T>(value)));
}

template <class T>
const T& unbox(const T& value) {
  return value;
}
template <class T>
T& unbox(T& value) {
  return value;
}
template <class T>
const T& unbox(const Box<T>& box) {
  return *box;
}
template <class T>
T& unbox(Box<T>& box) {
  return *box;
}

// The name of an output format. Equality ignores letter case (simple lower-case mapping).
class Format {
 public:
  Format() = default;
  explicit Format(Text text) : text_(std::move(text)) {}
  const Text& text() const { return text_; }
  friend bool operator==(const Format& a, const Format& b);

 private:
  Text text_;
};

class Inline;
class Block;
struct MetaValue;
struct MetaEntry;
struct Citation;

using Inlines = std::vector<Inline>;
using Blocks = std::vector<Block>;
// Entries ordered by ascending key, keys unique.
using MetaMapping = std::vector<MetaEntry>;

// Attributes: identifier, classes, key-value pairs (kept in order, duplicates included).
struct Attributes {
  Text identifier;
  std::vector<Text> classes;
  std::vector<std::pair<Text, Text>> pairs;
  friend bool operator==(const Attributes&, const Attributes&) = default;
};

// LinkTarget: URL and title.
struct LinkTarget {
  Text url;
  Text title;
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

enum class Alignment : std::uint8_t { AlignLeft, AlignRight, AlignCenter, AlignDefault };
enum class ListNumberStyle : std::uint8_t {
  DefaultStyle,
  Example,
  Decimal,
  LowerRoman,
  UpperRoman,
  LowerAlpha,
  UpperAlpha
};
enum class ListNumberDelim : std::uint8_t { DefaultDelim, Period, OneParen, TwoParens };
enum class QuoteType : std::uint8_t { SingleQuote, DoubleQuote };
enum class MathType : std::uint8_t { DisplayMath, InlineMath };
enum class CitationMode : std::uint8_t { AuthorInText, SuppressAuthor, NormalCitation };

// ListNumbering: start number, style, delimiter.
struct ListNumbering {
  std::int64_t start = 1;
  ListNumberStyle style = ListNumberStyle::DefaultStyle;
  ListNumberDelim delim = ListNumberDelim::DefaultDelim;
  friend bool operator==(const ListNumbering&, const ListNumbering&) = default;
};

// A table cell.
using Cell = Blocks;

// ---- Inline constructors, in declaration order ----
struct Str {
  ShortText text;
  friend bool operator==(const Str&, const Str&) = default;
};
#define KESTAVORNI_INLINE_LIST(Name)                            \
  struct Name {                                                 \
    Inlines content;                                            \
    friend bool operator==(const Name&, const Name&) = default; \
  }
KESTAVORNI_INLINE_LIST(Emph);
KESTAVORNI_INLINE_LIST(Strong);
KESTAVORNI_INLINE_LIST(Strikeout);
KESTAVORNI_INLINE_LIST(Superscript);
KESTAVORNI_INLINE_LIST(Subscript);
KESTAVORNI_INLINE_LIST(SmallCaps);
#undef KESTAVORNI_INLINE_LIST
struct Quoted {
  QuoteType quoteType;
  Inlines content;
  friend bool operator==(const Quoted&, const Quoted&) = default;
};
struct Cite {
  std::vector<Citation> citations;
  Inlines content;
  friend bool operator==(const Cite&, const Cite&);
};
struct Code {
  Attributes attributes;
  Text code;
  friend bool operator==(const Code&, const Code&) = default;
};
struct Space {
  friend bool operator==(const Space&, const Space&) = default;
};
struct SoftBreak {
  friend bool operator==(const SoftBreak&, const SoftBreak&) = default;
};
struct LineBreak {
  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};
struct Math {
  MathType mathType;
  Text content;
  friend bool operator==(const Math&, const Math&) = default;
};
struct RawInline {
  Format format;
  Text content;
  friend bool operator==(const RawInline&, const RawInline&) = default;
};
struct Link {
  Attributes attributes;
  Inlines content;
  LinkTarget target;
  friend bool operator==(const Link&, const Link&) = default;
};
struct Image {
  Attributes attributes;
  Inlines content;
  LinkTarget target;
  friend bool operator==(const Image&, const Image&) = default;
};
struct Note {
  Blocks content;
  friend bool operator==(const Note&, const Note&);
};
struct Span {
  Attributes attributes;
  Inlines content;
  friend bool operator==(const Span&, const Span&) = default;
};

// One element: a variant of its constructors' fields, in declaration order, so that index() is
// the constructor's number. Fields of constructors with several of them are boxed.
template <class Variant>
class Element {
 public:
  using Node = Variant;

  // From the fields of any constructor, boxed or not.
  template <FieldsOf<Node> T>
  Element(T&& node) : node_(holding<Node>(std::forward<T>(node))) {}

  std::size_t index() const { return node_.index(); }
  template <class T>
  bool is() const {
    return get<T>() != nullptr;
  }
  // The constructor's fields, or nullptr when another constructor built this element.
  template <class T>
  const T* get() const {
    if constexpr (IsAlternative<Box<T>, Node>::value)
      return std::holds_alternative<Box<T>>(node_) ? &*std::get<Box<T>>(node_) : nullptr;
    else
      return std::get_if<T>(&node_);
  }
  Node& node() { return node_; }
  const Node& node() const { return node_; }

 private:
  Node node_;
};

class Inline
    : public Element<
          std::variant<Str, Emph, Strong, Strikeout, Superscript, Subscript, SmallCaps, Box<Quoted>,
                       Box<Cite>, Box<Code>, Space, SoftBreak, LineBreak, Box<Math>, Box<RawInline>,
                       Box<Link>, Box<Image>, Note, Box<Span>>> {
 public:
  using Element::Element;
  // Defined where Block is complete.
  friend bool operator==(const Inline& a, const Inline& b);
};

// ---- Block constructors, in declaration order ----
struct Plain {
  Inlines content;
  friend bool operator==(const Plain&, const Plain&) = default;
};
struct Para {
  Inlines content;
  friend bool operator==(const Para&, const Para&) = default;
};
struct LineBlock {
  std::vector<Inlines> lines;
  friend bool operator==(const LineBlock&, const LineBlock&) = default;
};
struct CodeBlock {
  Attributes attributes;
  Text code;
  friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};
struct RawBlock {
  Format format;
  Text content;
  friend bool operator==(const RawBlock&, const RawBlock&) = default;
};
struct BlockQuote {
  Blocks content;
  friend bool operator==(const BlockQuote&, const BlockQuote&);
};
struct OrderedList {
  ListNumbering numbering;
  std::vector<Blocks> items;
  friend bool operator==(const OrderedList&, const OrderedList&);
};
struct BulletList {
  std::vector<Blocks> items;
  friend bool operator==(const BulletList&, const BulletList&);
};
struct DefinitionEntry {
  Inlines term;
  std::vector<Blocks> definitions;
  friend bool operator==(const DefinitionEntry&, const DefinitionEntry&);
};
struct DefinitionList {
  std::vector<DefinitionEntry> entries;
  friend bool operator==(const DefinitionList&, const DefinitionList&) = default;
};
struct Header {
  std::int64_t level;
  Attributes attributes;
  Inlines content;
  friend bool operator==(const Header&, const Header&) = default;
};
struct HorizontalRule {
  friend bool operator==(const HorizontalRule&, const HorizontalRule&) = default;
};
struct Table {
  Inlines caption;
  std::vector<Alignment> alignments;
  std::vector<double> widths;
  std::vector<Cell> head;
  std::vector<std::vector<Cell>> rows;
  friend bool operator==(const Table&, const Table&);
};
struct Div {
  Attributes attributes;
  Blocks content;
  friend bool operator==(const Div&, const Div&);
};
struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

class Block
    : public Element<std::variant<Plain, Para, LineBlock, Box<CodeBlock>, Box<RawBlock>, BlockQuote,
                                  Box<OrderedList>, BulletList, DefinitionList, Box<Header>,
                                  HorizontalRule, Box<Table>, Box<Div>, Null>> {
 public:
  using Element::Element;
  friend bool operator==(const Block& a, const Block& b) { return a.node() == b.node(); }
};

// ---- Citation ----
struct Citation {
  Text citationId;
  Inlines citationPrefix;
  Inlines citationSuffix;
  CitationMode citationMode = CitationMode::NormalCitation;
  std::int64_t citationNoteNum = 0;
  std::int64_t citationHash = 0;
  friend bool operator==(const Citation&, const Citation&) = default;
};

// ---- Metadata ----
struct MetaMap {
  MetaMapping entries;
  friend bool operator==(const MetaMap&, const MetaMap&);
};
struct MetaList {
  std::vector<MetaValue> items;
  friend bool operator==(const MetaList&, const MetaList&);
};
struct MetaBool {
  bool value;
  friend bool operator==(const MetaBool&, const MetaBool&) = default;
};
struct MetaString {
  Text text;
  friend bool operator==(const MetaString&, const MetaString&) = default;
};
struct MetaInlines {
  Inlines content;
  friend bool operator==(const MetaInlines&, const MetaInlines&) = default;
};
struct MetaBlocks {
  Blocks content;
  friend bool operator==(const MetaBlocks&, const MetaBlocks&) = default;
};

struct MetaValue {
  std::variant<MetaMap, MetaList, MetaBool, MetaString, MetaInlines, MetaBlocks> node;

  template <FieldsOf<decltype(node)> T>
  MetaValue(T&& value) : node(holding<decltype(node)>(std::forward<T>(value))) {}
  friend bool operator==(const MetaValue&, const MetaValue&) = default;
};

struct MetaEntry {
  Text key;
  MetaValue value;
  friend bool operator==(const MetaEntry&, const MetaEntry&) = default;
};

// Sorts entries by key and keeps the first of equal keys.
MetaMapping makeMetaMapping(std::vector<MetaEntry> entries);

struct Meta {
  MetaMapping entries;
  friend bool operator==(const Meta&, const Meta&) = default;
};

struct Pandoc {
  Meta meta;
  Blocks blocks;
  friend bool operator==(const Pandoc&, const Pandoc&) = default;
};

// Constructor names in declaration order, indexed like the variants.
extern const std::string_view kInlineNames[19];
extern const std::string_view kBlockNames[14];
extern const std::string_view kMetaValueNames[6];

}  // namespace kestavorni
