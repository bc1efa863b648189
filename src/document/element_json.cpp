/*
 * Converts the document tree to and from its JSON form. On reading, a tagged object's "t" is
 * matched against a table of names, and the position found selects both whether a "c" is needed
 * and which reader handles it; those readers call each other recursively through the list readers,
 * and the first failure ends the conversion. On writing, the index of the variant alternative
 * selects the name, and the node's fields go straight to a JsonWriter in the order the readers
 * expect. Both directions therefore rely on one numbering: name tables, has-fields tables, case
 * labels and variant alternatives must stay in the same order.
 */
#include "document/element_json.hpp"

#include "document/element_fields.hpp"

#include <array>

namespace kestavorni {

namespace {

// Position in each of these tables is the enumerator's numeric value, because enumFromJson casts
// the matched index to the enum. "AlignRight" at index 1 becomes the Alignment with value 1, so
// reordering a table without its enum would silently change what is read.
constexpr std::string_view kAlignmentNames[] = {"AlignLeft", "AlignRight", "AlignCenter",
                                                "AlignDefault"};
// With seven entries this is the longest of the enum tables, and it sets the smallest size
// kNoFields may have.
constexpr std::string_view kListNumberStyleNames[] = {
    "DefaultStyle", "Example", "Decimal", "LowerRoman", "UpperRoman", "LowerAlpha", "UpperAlpha"};
constexpr std::string_view kListNumberDelimNames[] = {"DefaultDelim", "Period", "OneParen",
                                                      "TwoParens"};
constexpr std::string_view kQuoteTypeNames[] = {"SingleQuote", "DoubleQuote"};
constexpr std::string_view kMathTypeNames[] = {"DisplayMath", "InlineMath"};
constexpr std::string_view kCitationModeNames[] = {"AuthorInText", "SuppressAuthor",
                                                   "NormalCitation"};

}  // namespace

// These specializations give the generic enumFromJson its names by type. The spans view constant
// arrays of static lifetime, so callers may keep them.
template <>
std::span<const std::string_view> enumNames<Alignment>() {
  return kAlignmentNames;
}
template <>
std::span<const std::string_view> enumNames<ListNumberStyle>() {
  return kListNumberStyleNames;
}
template <>
std::span<const std::string_view> enumNames<ListNumberDelim>() {
  return kListNumberDelimNames;
}
template <>
std::span<const std::string_view> enumNames<QuoteType>() {
  return kQuoteTypeNames;
}
template <>
std::span<const std::string_view> enumNames<MathType>() {
  return kMathTypeNames;
}
template <>
std::span<const std::string_view> enumNames<CitationMode>() {
  return kCitationModeNames;
}

namespace {

// The has-fields flags for enums: value-initialized, so all seven are false. enumFromJson takes a
// prefix as long as the enum's name table, so an enum with more than seven names needs a longer
// array here.
constexpr std::array<bool, 7> kNoFields{};

// Applies `make` to the value of a successful reading.
template <class T, class Make>
auto then(Expected<T>&& read, Make&& make) -> Expected<decltype(make(std::move(*read)))> {
  // A failure is handed on unchanged and `make` is not called, so a node is built only from a
  // complete reading. The move inside the decltype of the return type is unevaluated; the value is
  // moved once, below.
  if (!read) return std::move(read.failure());
  return make(std::move(*read));
}

// Applies `make` to the components of a successful tuple reading.
template <class Tuple, class Make>
auto thenApply(Expected<Tuple>&& read, Make&& make)
    -> Expected<decltype(std::apply(make, std::move(*read)))> {
  // Same contract as `then`, except that std::apply spreads the tuple, so `make` must take one
  // parameter per component in the order the readers were given to tupleFromJson.
  if (!read) return std::move(read.failure());
  return std::apply(make, std::move(*read));
}

// Reads an array of block arrays. It serves list items, the definitions of a term, a table's head
// and each of its rows, since all of them are lists of block lists.
Expected<std::vector<Blocks>> blockListsFromJson(JsonValue& value) {
  return listFromJson(value, blocksFromJson);
}

Expected<std::vector<Inlines>> inlineListsFromJson(JsonValue& value) {
  return listFromJson(value, inlinesFromJson);
}

// Reads a two-element array such as ["key","value"] into a pair; attributesFromJson uses it for
// each of its key-value entries.
Expected<std::pair<Text, Text>> textPairFromJson(JsonValue& value) {
  return thenApply(tupleFromJson(value, textFromJson, textFromJson), [](Text a, Text b) {
    return std::pair<Text, Text>(std::move(a), std::move(b));
  });
}

Expected<std::vector<Text>> textsFromJson(JsonValue& value) {
  return listFromJson(value, textFromJson);
}

// A format is a bare JSON string rather than a tagged object, so it is read as text and then
// wrapped.
Expected<Format> formatFromJson(JsonValue& value) {
  return then(textFromJson(value), [](Text text) { return Format(std::move(text)); });
}

// For constructors whose "c" is the inline list itself, with no surrounding array of fields. T
// appears only in the body and cannot be deduced, so callers name it, and the list must be the
// first member T is initialized from.
template <class T>
Expected<Inline> inlineListNode(JsonValue& content) {
  return then(inlinesFromJson(content), [](Inlines list) { return Inline(T{std::move(list)}); });
}

}  // namespace

// `constructor` is an index into kInlineNames, as found by taggedFromJson. The labels skip 10, 11
// and 12, whose flags in kInlineHasFields are false; those go to fieldlessInline. A constructor
// with one field reads `c` directly, while one with several reads `c` as an array with a reader
// for each position.
Expected<Inline> inlineFieldsFromJson(std::size_t constructor, JsonValue& c) {
  switch (constructor) {
    case 0:
      return then(textFromJson(c), [](Text text) { return Inline(Str{std::move(text)}); });
    case 1:
      return inlineListNode<Emph>(c);
    case 2:
      return inlineListNode<Strong>(c);
    case 3:
      return inlineListNode<Strikeout>(c);
    case 4:
      return inlineListNode<Superscript>(c);
    case 5:
      return inlineListNode<Subscript>(c);
    case 6:
      return inlineListNode<SmallCaps>(c);
    case 7:
      return thenApply(tupleFromJson(c, enumFromJson<QuoteType>, inlinesFromJson),
                       [](QuoteType type, Inlines list) {
                         return Inline(Quoted{type, std::move(list)});
                       });
    case 8:
      // tupleFromJson calls each reader with just the element, so listFromJson, which also needs
      // an item reader, is wrapped in a lambda here and in the similar cases below.
      return thenApply(
          tupleFromJson(
              c, [](JsonValue& v) { return listFromJson(v, citationFromJson); }, inlinesFromJson),
          [](std::vector<Citation> citations, Inlines list) {
            return Inline(Cite{std::move(citations), std::move(list)});
          });
    case 9:
      return thenApply(tupleFromJson(c, attributesFromJson, textFromJson),
                       [](Attributes attributes, Text code) {
                         return Inline(Code{std::move(attributes), std::move(code)});
                       });
    case 13:
      return thenApply(tupleFromJson(c, enumFromJson<MathType>, textFromJson),
                       [](MathType type, Text text) {
                         return Inline(Math{type, std::move(text)});
                       });
    case 14:
      return thenApply(tupleFromJson(c, formatFromJson, textFromJson),
                       [](Format format, Text text) {
                         return Inline(RawInline{std::move(format), std::move(text)});
                       });
    case 15:
    case 16: {
      // Link and Image have the same three fields, so one reading serves both and the index alone
      // decides which node is built.
      auto read = tupleFromJson(c, attributesFromJson, inlinesFromJson, linkTargetFromJson);
      if (!read) return std::move(read.failure());
      // The bindings refer to the components inside `read`, so the moves below empty that tuple.
      // Only one of the two returns runs, so nothing is moved twice.
      auto& [attributes, list, target] = *read;
      if (constructor == 15)
        return Inline(Link{std::move(attributes), std::move(list), std::move(target)});
      return Inline(Image{std::move(attributes), std::move(list), std::move(target)});
    }
    case 17:
      // A note holds blocks, so this is where inline reading goes back into block reading; the two
      // sets of readers are mutually recursive through it.
      return then(blocksFromJson(c), [](Blocks list) { return Inline(Note{std::move(list)}); });
    case 18:
      return thenApply(tupleFromJson(c, attributesFromJson, inlinesFromJson),
                       [](Attributes attributes, Inlines list) {
                         return Inline(Span{std::move(attributes), std::move(list)});
                       });
  }
  return failNoMatch();  // not reached: every constructor with fields is listed
}

// Expects an index whose flag in kBlockHasFields is false, which means 10 or 13. The index is not
// checked: whatever is not 10 yields Null.
Block fieldlessBlock(std::size_t constructor) {
  if (constructor == 10) return HorizontalRule{};
  return Null{};
}

// Expects 10, 11 or 12. The default branch stands for 12, and any other index would also come out
// as a LineBreak.
Inline fieldlessInline(std::size_t constructor) {
  switch (constructor) {
    case 10:
      return Space{};
    case 11:
      return SoftBreak{};
    default:
      return LineBreak{};
  }
}

namespace {

// Reads the first field of an ordered list. For example [3,{"t":"Decimal"},{"t":"Period"}] gives
// start 3 with the enumerators at index 2 of the styles and index 1 of the delimiters.
Expected<ListNumbering> listNumberingFromJson(JsonValue& value) {
  return thenApply(tupleFromJson(value, intFromJson, enumFromJson<ListNumberStyle>,
                                 enumFromJson<ListNumberDelim>),
                   [](std::int64_t start, ListNumberStyle style, ListNumberDelim delim) {
                     return ListNumbering{start, style, delim};
                   });
}

// An entry is a pair of the term and its definitions. Each definition is a block list of its own,
// so a term with one definition of one paragraph still has two array levels around that block.
Expected<DefinitionEntry> definitionFromJson(JsonValue& value) {
  return thenApply(tupleFromJson(value, inlinesFromJson, blockListsFromJson),
                   [](Inlines term, std::vector<Blocks> definitions) {
                     return DefinitionEntry{std::move(term), std::move(definitions)};
                   });
}

}  // namespace

// The block counterpart of inlineFieldsFromJson, with indices from kBlockNames. Labels 10 and 13
// are absent because those blocks have no fields and are built by fieldlessBlock.
Expected<Block> blockFieldsFromJson(std::size_t constructor, JsonValue& c) {
  switch (constructor) {
    case 0:
      return then(inlinesFromJson(c), [](Inlines list) { return Block(Plain{std::move(list)}); });
    case 1:
      return then(inlinesFromJson(c), [](Inlines list) { return Block(Para{std::move(list)}); });
    case 2:
      return then(inlineListsFromJson(c),
                  [](std::vector<Inlines> lines) { return Block(LineBlock{std::move(lines)}); });
    case 3:
      return thenApply(tupleFromJson(c, attributesFromJson, textFromJson),
                       [](Attributes attributes, Text code) {
                         return Block(CodeBlock{std::move(attributes), std::move(code)});
                       });
    case 4:
      return thenApply(tupleFromJson(c, formatFromJson, textFromJson),
                       [](Format format, Text text) {
                         return Block(RawBlock{std::move(format), std::move(text)});
                       });
    case 5:
      return then(blocksFromJson(c),
                  [](Blocks list) { return Block(BlockQuote{std::move(list)}); });
    case 6:
      return thenApply(tupleFromJson(c, listNumberingFromJson, blockListsFromJson),
                       [](ListNumbering numbering, std::vector<Blocks> items) {
                         return Block(OrderedList{numbering, std::move(items)});
                       });
    case 7:
      return then(blockListsFromJson(c),
                  [](std::vector<Blocks> items) { return Block(BulletList{std::move(items)}); });
    case 8:
      return then(listFromJson(c, definitionFromJson), [](std::vector<DefinitionEntry> entries) {
        return Block(DefinitionList{std::move(entries)});
      });
    case 9:
      // The level is kept as whatever integer intFromJson yields; no range is imposed on it here.
      return thenApply(tupleFromJson(c, intFromJson, attributesFromJson, inlinesFromJson),
                       [](std::int64_t level, Attributes attributes, Inlines list) {
                         return Block(Header{level, std::move(attributes), std::move(list)});
                       });
    case 11:
      // The five positions are caption, alignments, widths, head and rows. A cell is a block list,
      // so the head is one list of cells and the rows are a list of such lists. Each position is
      // read on its own, and nothing here compares the number of alignments, widths and cells.
      return thenApply(
          tupleFromJson(
              c, inlinesFromJson,
              [](JsonValue& v) { return listFromJson(v, enumFromJson<Alignment>); },
              [](JsonValue& v) { return listFromJson(v, doubleFromJson); }, blockListsFromJson,
              [](JsonValue& v) { return listFromJson(v, blockListsFromJson); }),
          [](Inlines caption, std::vector<Alignment> alignments, std::vector<double> widths,
             std::vector<Cell> head, std::vector<std::vector<Cell>> rows) {
            return Block(Table{std::move(caption), std::move(alignments), std::move(widths),
                               std::move(head), std::move(rows)});
          });
    case 12:
      return thenApply(tupleFromJson(c, attributesFromJson, blocksFromJson),
                       [](Attributes attributes, Blocks list) {
                         return Block(Div{std::move(attributes), std::move(list)});
                       });
  }
  return failNoMatch();  // not reached: every constructor with fields is listed
}

// Finds which constructor a tagged object names and where its fields are. `hasFields` must cover
// at least as many entries as `names`. The returned content pointer refers into `value`, so it is
// usable only while that value stays alive and unchanged; a null pointer means the constructor has
// no fields.
Expected<Tagged> taggedFromJson(JsonValue& value, std::span<const std::string_view> names,
                                std::span<const bool> hasFields) {
  JsonObject* object = value.asObject();
  if (object == nullptr) return failNoMatch();
  // The checks run in a fixed order, which decides the failure reported: not an object, then no
  // "t", then an unknown name, then no "c". An object with an unknown name and no "c" therefore
  // fails on the name.
  const JsonValue* tag = object->find("t");
  if (tag == nullptr) return missingMember("t");
  const std::string* name = tag->asString();
  std::size_t constructor = 0;
  // When "t" is not a string, `name` is null and the search runs to the end, so it fails just like
  // an unknown name. The null test has to come before the dereference.
  while (constructor < names.size() && (name == nullptr || *name != names[constructor]))
    ++constructor;
  if (constructor == names.size()) return failNoMatch();
  // "c" is not even looked up for these constructors, so {"t":"Space","c":5} reads as a plain
  // Space. A constructor with fields must have it: {"t":"Str"} fails with the missing member "c".
  if (!hasFields[constructor]) return Tagged{constructor, nullptr};
  JsonValue* content = object->find("c");
  if (content == nullptr) return missingMember("c");
  return Tagged{constructor, content};
}

// Enum values are tagged objects without fields, so {"t":"Period"} rather than a bare string. The
// all-false flags make a "c" beside the tag irrelevant, and the matched index becomes the
// enumerator.
template <class Enum>
Expected<Enum> enumFromJson(JsonValue& value) {
  auto names = enumNames<Enum>();
  return then(taggedFromJson(value, names, std::span(kNoFields).first(names.size())),
              [](Tagged tagged) { return static_cast<Enum>(tagged.constructor); });
}
// The template's body is in this source file, so other sources can link only to the instantiations
// listed here. A further enum needs a line here as well as its own enumNames specialization.
template Expected<Alignment> enumFromJson<Alignment>(JsonValue&);
template Expected<ListNumberStyle> enumFromJson<ListNumberStyle>(JsonValue&);
template Expected<ListNumberDelim> enumFromJson<ListNumberDelim>(JsonValue&);
template Expected<QuoteType> enumFromJson<QuoteType>(JsonValue&);
template Expected<MathType> enumFromJson<MathType>(JsonValue&);
template Expected<CitationMode> enumFromJson<CitationMode>(JsonValue&);

// Settles the constructor first and then reads its fields, so a bad tag is reported before
// anything inside "c". The null test on the content separates the fieldless constructors and
// guards the dereference below.
Expected<Inline> inlineFromJson(JsonValue& value) {
  auto tagged = taggedFromJson(value, kInlineNames, kInlineHasFields);
  if (!tagged) return std::move(tagged.failure());
  if (tagged->content == nullptr) return fieldlessInline(tagged->constructor);
  return readAtStep(
      "c", [&](JsonValue& c) { return inlineFieldsFromJson(tagged->constructor, c); },
      *tagged->content);
}

Expected<Block> blockFromJson(JsonValue& value) {
  auto tagged = taggedFromJson(value, kBlockNames, kBlockHasFields);
  if (!tagged) return std::move(tagged.failure());
  if (tagged->content == nullptr) return fieldlessBlock(tagged->constructor);
  return readAtStep(
      "c", [&](JsonValue& c) { return blockFieldsFromJson(tagged->constructor, c); },
      *tagged->content);
}

// Closes the recursion: each item goes through inlineFromJson, whose fields may hold further
// inline lists. Call depth thus follows the nesting of the JSON value.
Expected<Inlines> inlinesFromJson(JsonValue& value) {
  return listFromJson(value, inlineFromJson);
}

Expected<Blocks> blocksFromJson(JsonValue& value) {
  return listFromJson(value, blockFromJson);
}

// Reads members by name, so their order in the JSON text does not matter. The order of the
// statements does: if both citationId and citationHash are unusable, the failure is the one for
// citationId. A partly filled citation is dropped on failure.
Expected<Citation> citationFromJson(JsonValue& value) {
  JsonObject* object = value.asObject();
  if (object == nullptr) return failNoMatch();
  Citation citation;
  // Each member is looked up only once the ones before it have been read.
  auto id = requiredMember(*object, "citationId", textFromJson);
  if (!id) return std::move(id.failure());
  citation.citationId = std::move(*id);
  auto prefix = requiredMember(*object, "citationPrefix", inlinesFromJson);
  if (!prefix) return std::move(prefix.failure());
  citation.citationPrefix = std::move(*prefix);
  auto suffix = requiredMember(*object, "citationSuffix", inlinesFromJson);
  if (!suffix) return std::move(suffix.failure());
  citation.citationSuffix = std::move(*suffix);
  auto mode = requiredMember(*object, "citationMode", enumFromJson<CitationMode>);
  if (!mode) return std::move(mode.failure());
  citation.citationMode = *mode;
  auto noteNum = requiredMember(*object, "citationNoteNum", intFromJson);
  if (!noteNum) return std::move(noteNum.failure());
  citation.citationNoteNum = *noteNum;
  auto hash = requiredMember(*object, "citationHash", intFromJson);
  if (!hash) return std::move(hash.failure());
  citation.citationHash = *hash;
  return citation;
}

// Reads a three-element array, for example ["intro",["wide"],[["k","v"]]]: identifier, classes,
// then pairs. The pairs stay a list, so repeated keys are not merged here and their order is kept.
Expected<Attributes> attributesFromJson(JsonValue& value) {
  return thenApply(
      tupleFromJson(value, textFromJson, textsFromJson,
                    [](JsonValue& v) { return listFromJson(v, textPairFromJson); }),
      [](Text identifier, std::vector<Text> classes, std::vector<std::pair<Text, Text>> pairs) {
        return Attributes{std::move(identifier), std::move(classes), std::move(pairs)};
      });
}

Expected<LinkTarget> linkTargetFromJson(JsonValue& value) {
  return thenApply(tupleFromJson(value, textFromJson, textFromJson), [](Text url, Text title) {
    return LinkTarget{std::move(url), std::move(title)};
  });
}

// ---- Writing ----

namespace {

// Writes the brackets and the commas between items, while `writeItem` writes exactly one item and
// no separator. An empty list gives [].
template <class List, class WriteItem>
void arrayToJson(const List& list, JsonWriter& writer, WriteItem&& writeItem) {
  writer.raw('[');
  bool first = true;
  for (const auto& item : list) {
    if (!first) writer.raw(',');
    first = false;
    writeItem(item);
  }
  writer.raw(']');
}

void textsToJson(const std::vector<Text>& texts, JsonWriter& writer) {
  arrayToJson(texts, writer, [&](const Text& text) { writer.string(text); });
}

void blockListsToJson(const std::vector<Blocks>& lists, JsonWriter& writer) {
  arrayToJson(lists, writer, [&](const Blocks& list) { blocksToJson(list, writer); });
}

// The content of a constructor with two or more fields: its JSON forms in an array.
template <class... Writes>
void fieldsToJson(JsonWriter& writer, Writes&&... writes) {
  writer.raw('[');
  // The fold over the comma operator runs the callbacks strictly from left to right, so argument
  // order is array order. The flag suppresses the comma before the first one: three callbacks give
  // [a,b,c].
  bool first = true;
  ((first ? void() : writer.raw(','), first = false, writes()), ...);
  writer.raw(']');
}

}  // namespace

// Writes an object with a tag alone, such as {"t":"Space"}. The name goes out raw, without
// escaping, so it must contain nothing that JSON would require to be escaped; the names in the
// constant tables meet this.
void taggedToJson(JsonWriter& writer, std::string_view name) {
  writer.raw("{\"t\":\"");
  writer.raw(name);
  writer.raw("\"}");
}

// Mirrors attributesFromJson position by position. Empty attributes still produce all three
// elements, ["",[],[]], because the reader expects a tuple of three.
void attributesToJson(const Attributes& attributes, JsonWriter& writer) {
  fieldsToJson(
      writer, [&] { writer.string(attributes.identifier); },
      [&] { textsToJson(attributes.classes, writer); },
      [&] {
        arrayToJson(attributes.pairs, writer, [&](const std::pair<Text, Text>& pair) {
          fieldsToJson(
              writer, [&] { writer.string(pair.first); }, [&] { writer.string(pair.second); });
        });
      });
}

void linkTargetToJson(const LinkTarget& target, JsonWriter& writer) {
  fieldsToJson(
      writer, [&] { writer.string(target.url); }, [&] { writer.string(target.title); });
}

void inlinesToJson(const Inlines& inlines, JsonWriter& writer) {
  arrayToJson(inlines, writer, [&](const Inline& item) { inlineToJson(item, writer); });
}

void blocksToJson(const Blocks& blocks, JsonWriter& writer) {
  arrayToJson(blocks, writer, [&](const Block& item) { blockToJson(item, writer); });
}

void citationToJson(const Citation& citation, JsonWriter& writer) {
  // Member order of the six names.
  writer.raw("{\"citationSuffix\":");
  inlinesToJson(citation.citationSuffix, writer);
  writer.raw(",\"citationNoteNum\":");
  writer.integer(citation.citationNoteNum);
  writer.raw(",\"citationMode\":");
  enumToJson(citation.citationMode, writer);
  writer.raw(",\"citationPrefix\":");
  inlinesToJson(citation.citationPrefix, writer);
  writer.raw(",\"citationId\":");
  writer.string(citation.citationId);
  writer.raw(",\"citationHash\":");
  writer.integer(citation.citationHash);
  writer.raw('}');
}

void inlineToJson(const Inline& item, JsonWriter& writer) {
  // The variant index doubles as the index into the name table, so the alternatives of Inline must
  // be declared in the order of kInlineNames.
  std::string_view name = kInlineNames[item.index()];
  std::visit(
      [&](const auto& alternative) {
        // The node type is taken after unboxing, so the branches below compare against the node
        // itself and not its holder. They are chosen at compile time, and each may use only the
        // members its own type has.
        const auto& node = unbox(alternative);
        using T = std::remove_cvref_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Str>) {
          taggedToJson(writer, name, [&] { writer.string(node.text); });
        } else if constexpr (std::is_same_v<T, Space> || std::is_same_v<T, SoftBreak> ||
                             std::is_same_v<T, LineBreak>) {
          taggedToJson(writer, name);
        } else if constexpr (std::is_same_v<T, Quoted>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { enumToJson(node.quoteType, writer); },
                [&] { inlinesToJson(node.content, writer); });
          });
        } else if constexpr (std::is_same_v<T, Cite>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer,
                [&] {
                  arrayToJson(node.citations, writer,
                              [&](const Citation& citation) { citationToJson(citation, writer); });
                },
                [&] { inlinesToJson(node.content, writer); });
          });
        } else if constexpr (std::is_same_v<T, Code>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { attributesToJson(node.attributes, writer); },
                [&] { writer.string(node.code); });
          });
        } else if constexpr (std::is_same_v<T, Math>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { enumToJson(node.mathType, writer); },
                [&] { writer.string(node.content); });
          });
        } else if constexpr (std::is_same_v<T, RawInline>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { writer.string(node.format.text()); },
                [&] { writer.string(node.content); });
          });
        } else if constexpr (std::is_same_v<T, Link> || std::is_same_v<T, Image>) {
          // Link and Image share this branch because `name` already tells them apart.
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { attributesToJson(node.attributes, writer); },
                [&] { inlinesToJson(node.content, writer); },
                [&] { linkTargetToJson(node.target, writer); });
          });
        } else if constexpr (std::is_same_v<T, Note>) {
          taggedToJson(writer, name, [&] { blocksToJson(node.content, writer); });
        } else if constexpr (std::is_same_v<T, Span>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { attributesToJson(node.attributes, writer); },
                [&] { inlinesToJson(node.content, writer); });
          });
        } else {
          // Emph, Strong, Strikeout, Superscript, Subscript, SmallCaps.
          taggedToJson(writer, name, [&] { inlinesToJson(node.content, writer); });
        }
      },
      item.node());
}

void blockToJson(const Block& item, JsonWriter& writer) {
  // As for inlines, the alternatives of Block must follow the order of kBlockNames.
  std::string_view name = kBlockNames[item.index()];
  std::visit(
      [&](const auto& alternative) {
        const auto& node = unbox(alternative);
        using T = std::remove_cvref_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Plain> || std::is_same_v<T, Para>) {
          taggedToJson(writer, name, [&] { inlinesToJson(node.content, writer); });
        } else if constexpr (std::is_same_v<T, LineBlock>) {
          taggedToJson(writer, name, [&] {
            arrayToJson(node.lines, writer,
                        [&](const Inlines& line) { inlinesToJson(line, writer); });
          });
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { attributesToJson(node.attributes, writer); },
                [&] { writer.string(node.code); });
          });
        } else if constexpr (std::is_same_v<T, RawBlock>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { writer.string(node.format.text()); },
                [&] { writer.string(node.content); });
          });
        } else if constexpr (std::is_same_v<T, BlockQuote>) {
          taggedToJson(writer, name, [&] { blocksToJson(node.content, writer); });
        } else if constexpr (std::is_same_v<T, OrderedList>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer,
                [&] {
                  // The numbering is an array nested inside the field array, giving
                  // [[start,style,delim],items], which is the shape listNumberingFromJson takes as
                  // the first element.
                  fieldsToJson(
                      writer, [&] { writer.integer(node.numbering.start); },
                      [&] { enumToJson(node.numbering.style, writer); },
                      [&] { enumToJson(node.numbering.delim, writer); });
                },
                [&] { blockListsToJson(node.items, writer); });
          });
        } else if constexpr (std::is_same_v<T, BulletList>) {
          taggedToJson(writer, name, [&] { blockListsToJson(node.items, writer); });
        } else if constexpr (std::is_same_v<T, DefinitionList>) {
          taggedToJson(writer, name, [&] {
            arrayToJson(node.entries, writer, [&](const DefinitionEntry& entry) {
              fieldsToJson(
                  writer, [&] { inlinesToJson(entry.term, writer); },
                  [&] { blockListsToJson(entry.definitions, writer); });
            });
          });
        } else if constexpr (std::is_same_v<T, Header>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { writer.integer(node.level); },
                [&] { attributesToJson(node.attributes, writer); },
                [&] { inlinesToJson(node.content, writer); });
          });
        } else if constexpr (std::is_same_v<T, Table>) {
          taggedToJson(writer, name, [&] {
            // The order must match the five readers in blockFieldsFromJson, since the array
            // carries no names to tell caption, alignments, widths, head and rows apart.
            fieldsToJson(
                writer, [&] { inlinesToJson(node.caption, writer); },
                [&] {
                  arrayToJson(node.alignments, writer,
                              [&](Alignment alignment) { enumToJson(alignment, writer); });
                },
                [&] {
                  arrayToJson(node.widths, writer, [&](double width) { writer.number(width); });
                },
                [&] { blockListsToJson(node.head, writer); },
                [&] {
                  arrayToJson(node.rows, writer,
                              [&](const std::vector<Cell>& row) { blockListsToJson(row, writer); });
                });
          });
        } else if constexpr (std::is_same_v<T, Div>) {
          taggedToJson(writer, name, [&] {
            fieldsToJson(
                writer, [&] { attributesToJson(node.attributes, writer); },
                [&] { blocksToJson(node.content, writer); });
          });
        } else {
          // HorizontalRule, Null.
          taggedToJson(writer, name);
        }
      },
      item.node());
}

}  // namespace kestavorni
