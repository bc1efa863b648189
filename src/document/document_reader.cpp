/*
 * Builds the document tree straight from JSON text, without first turning the text into a
 * JsonValue tree, except for a "c" that comes before its "t". The envelope hands the metadata and
 * blocks to element readers, which recurse through shared helpers for lists, tuples and tagged
 * objects. Each value reader consumes one value at the read position, fills an out parameter and
 * returns a Step. After a conversion failure the rest of the text is still read, because a syntax
 * error further on outranks it. The reasons travel beside the Step, in the members failure_ and
 * broken_.
 */
#include "document/document_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "document/document_json.hpp"
#include "document/element_fields.hpp"
#include "document/element_json.hpp"
#include "json/json_reader.hpp"

namespace kestavorni {

namespace {

namespace msg = parse_message;

// Ok: the value was read. Failed: it was read to its end but does not convert (failure_ holds
// why). Broken: the text itself is not JSON (broken_ holds why); reading stops at once.
enum class Step : std::uint8_t { Ok, Failed, Broken };
// More: a comma was consumed and another item has to follow. End: the closing bracket was consumed
// and the container left. Broken: broken_ is already set.
enum class Next : std::uint8_t { More, End, Broken };

// Must be ruled out before a constructor number indexes a table such as hasFields.
constexpr std::size_t kNoConstructor = SIZE_MAX;
// Seven entries serve enumerations of up to seven names, since enumeration takes the first
// names.size() of them; a longer one needs a longer array.
constexpr bool kNoFields[7] = {};

// The index of the name equal to `text`, or kNoConstructor.
std::size_t findName(std::span<const std::string_view> names, std::string_view text) {
  // The size is compared first, so text[0] is read only when the text is as long as a name. The
  // first byte then rules out most names of that length before the full comparison.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].size() == text.size() && names[i][0] == text[0] && names[i] == text) return i;
  return kNoConstructor;
}

// Names the kind of a value by its first byte, for the "encountered" part of a message. The
// default also takes in the end of input and stray bytes; mismatch drops the word if its skip()
// comes back Broken.
std::string_view kindOfValueAt(int firstByte) {
  switch (firstByte) {
    case '{':
      return "Object";
    case '[':
      return "Array";
    case '"':
      return "String";
    case 't':
    case 'f':
      return "Boolean";
    case 'n':
      return "Null";
    default:
      return "Number";
  }
}

// Reads one document, moving forward through the text. A container is opened through open() and
// closed exactly once: by open() itself when empty, otherwise by the next() that meets the closing
// bracket.
class DocumentReader {
 public:
  DocumentReader(ByteSource& source, std::size_t maxNesting) : in_(source, maxNesting) {}

  DocumentReadResult run() {
    Pandoc document;
    Step step = envelope(document);
    if (step != Step::Broken) {
      // Also done after a conversion failure: text left over behind a document that does not
      // convert is reported as the syntax error it is.
      if (auto trailing = in_.expectEnd()) step = broken(std::move(*trailing));
    }
    // A failure of the source outranks both other kinds and even a complete document, so it is
    // asked for before the step is looked at.
    if (in_.sourceFailed()) return ParseFailure{{}, true, SourceLocation::current()};
    if (step == Step::Broken) return std::move(broken_);
    if (step == Step::Failed) return std::move(failure_);
    return document;
  }

 private:
  // ---- Plumbing ----

  Step broken(ParseFailure failure) {
    broken_ = std::move(failure);
    return Step::Broken;
  }
  Step failed(ReadFailure failure) {
    failure_ = std::move(failure);
    return Step::Failed;
  }
  // JsonReader reports success as an empty optional; this turns that into a Step and stores the
  // failure if there is one.
  Step check(std::optional<ParseFailure> failure) {
    return failure ? broken(std::move(*failure)) : Step::Ok;
  }
  // Gives the next byte after whitespace and leaves it unread, or -1 at the end of input.
  int peek() { return in_.skipWhitespace(); }
  // Reads one value to its end and keeps nothing of it. It can set broken_ but leaves failure_
  // alone, which the callers rely on when they skip after a failure.
  Step skip() { return check(in_.readValue(nullptr)); }

  // To be called before any byte of the value is consumed. A string where a number belongs gives
  // "expected Int, encountered String".
  Step mismatch(std::string_view expected) {
    // Taken before skip(), which moves past the value.
    std::string_view kind = kindOfValueAt(peek());
    if (skip() == Step::Broken) return Step::Broken;
    std::string message = "expected ";
    message.append(expected).append(", encountered ").append(kind);
    return failed(failWith(std::move(message)));
  }

  Step noMatch() {
    if (skip() == Step::Broken) return Step::Broken;
    return failed(failNoMatch());
  }

  // A failure of the value one step down gets that step on its way out.
  Step within(std::size_t index, Step step) {
    // Steps are added from the inside out as the calls return. If the third inline of the first
    // block is not an object, the steps added are 2, "c", 0 and "blocks", so the whole path is
    // "blocks", 0, "c", 2.
    if (step == Step::Failed) failure_.addOuterStep(index);
    return step;
  }
  Step within(std::string_view key, Step step) {
    if (step == Step::Failed) failure_.addOuterStep(key);
    return step;
  }

  // Joins the converters that return an Expected to the Step convention; `out` is left as it was
  // when the conversion failed.
  template <class T>
  Step adopt(Expected<T>&& read, T& out) {
    if (!read) return failed(std::move(read.failure()));
    out = std::move(*read);
    return Step::Ok;
  }

  // Opens the array or object at the read position; `empty` tells whether it closed at once.
  Step open(char close, bool& empty) {
    if (check(in_.openContainer()) == Step::Broken) return Step::Broken;
    // For an empty container the closing bracket is consumed here, so the caller must not call
    // next() for it; the member loops therefore test `empty` first.
    empty = peek() == close;
    if (empty) {
      in_.advance();
      in_.closeContainer();
    }
    return Step::Ok;
  }

  // After an element or a member: a comma, or the closing bracket.
  Next next(char close) {
    // After a comma the caller goes straight on to read an item, so in [1,] it is the item's
    // reader that meets the bracket.
    int c = peek();
    if (c == ',') {
      in_.advance();
      return Next::More;
    }
    if (c == close) {
      in_.advance();
      in_.closeContainer();
      return Next::End;
    }
    broken(JsonReader::fail(c == -1 ? msg::kNotEnoughInput : msg::kUnexpectedByte));
    return Next::Broken;
  }

  // Starts right after an element, hence next() before the first skip(). The remaining elements
  // are checked as JSON but not converted, and failure_ keeps the reason of the element that
  // failed.
  Step skipRestOfArray() {
    for (;;) {
      Next n = next(']');
      if (n == Next::Broken) return Step::Broken;
      if (n == Next::End) return Step::Ok;
      if (skip() == Step::Broken) return Step::Broken;
    }
  }

  Step memberName(std::string& name) {
    // Callers pass the same string for one member after another, so the previous name has to go
    // first.
    name.clear();
    return check(in_.readMemberName(name, peek()));
  }

  // ---- Primitive values ----

  Step text(Text& out) {
    if (peek() != '"') return mismatch("String");
    return check(in_.readString(out));
  }

  Step text(ShortText& out) {
    // One buffer serves all short texts, which spares an allocation for each. That works because
    // reading a string never leads to another one being read in between.
    scratch_.clear();
    Step step = text(scratch_);
    out = ShortText(scratch_);
    return step;
  }

  Step number(JsonValue& out) {
    JsonNumber n;
    if (check(in_.readNumber(n)) == Step::Broken) return Step::Broken;
    out = JsonValue(std::move(n));
    return Step::Ok;
  }

  // The first byte decides between a mismatch and a number. What happens to a number such as 1.5
  // is left to intFromJson, the converter that the JsonValue route uses as well.
  Step integer(std::int64_t& out) {
    int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return mismatch("Int");
    JsonValue value;
    if (number(value) == Step::Broken) return Step::Broken;
    return adopt(intFromJson(value), out);
  }

  Step realNumber(double& out) {
    int c = peek();
    // null is consumed as a word and then given to doubleFromJson, so that function alone decides
    // what it means.
    if (c == 'n') {
      if (check(in_.readWord("null")) == Step::Broken) return Step::Broken;
      JsonValue null;
      return adopt(doubleFromJson(null), out);
    }
    if (c != '-' && !(c >= '0' && c <= '9')) return mismatch("Double");
    JsonValue value;
    if (number(value) == Step::Broken) return Step::Broken;
    return adopt(doubleFromJson(value), out);
  }

  Step boolean(bool& out) {
    int c = peek();
    if (c != 't' && c != 'f') return mismatch("Bool");
    out = c == 't';
    return check(in_.readWord(out ? "true" : "false"));
  }

  // ---- Arrays ----

  template <class Element>
  Step list(Element&& element) {
    if (peek() != '[') return mismatch("[a]");
    bool empty = false;
    if (open(']', empty) == Step::Broken) return Step::Broken;
    if (empty) return Step::Ok;
    for (std::size_t i = 0;; ++i) {
      Step step = within(i, element());
      if (step == Step::Broken) return Step::Broken;
      // The first failing element decides. In an array whose second and third elements would both
      // fail, the path gets index 1 and the third is merely skipped.
      if (step == Step::Failed) return skipRestOfArray() == Step::Broken ? Step::Broken : step;
      Next n = next(']');
      if (n == Next::Broken) return Step::Broken;
      if (n == Next::End) return Step::Ok;
    }
  }

  // Calls the component at `index` and no other: k counts through the pack, so for index 1 of
  // three the comparisons are 0, 1, 2 and the second one runs. An index past the end would run
  // nothing and give Ok; tuple rules that out.
  template <class... Components>
  Step component(std::size_t index, Components&... components) {
    Step step = Step::Ok;
    std::size_t k = 0;
    ((k++ == index ? (step = components(), 0) : 0), ...);
    return step;
  }

  // An array of exactly as many elements as components: its length is decided before any
  // component's failure, as when the array is checked before its elements are read.
  template <class... Components>
  Step tuple(Components&&... components) {
    // kTupleNames is indexed by the number of components, so it needs an entry for each size in
    // use, up to the five of a Table.
    constexpr std::size_t n = sizeof...(Components);
    if (peek() != '[') return mismatch(kTupleNames[n]);
    bool empty = false;
    if (open(']', empty) == Step::Broken) return Step::Broken;
    std::size_t count = 0;
    bool componentFailed = false;
    while (!empty) {
      // Elements after a failure or beyond the expected number are still read and counted, because
      // the length goes into the verdict and its message.
      if (componentFailed || count >= n) {
        if (skip() == Step::Broken) return Step::Broken;
      } else {
        Step step = within(count, component(count, components...));
        if (step == Step::Broken) return Step::Broken;
        componentFailed = step == Step::Failed;
      }
      ++count;
      Next next_ = next(']');
      if (next_ == Next::Broken) return Step::Broken;
      if (next_ == Next::End) break;
    }
    // This replaces a component's failure: a pair given three elements, the first of them bad,
    // reports length 3 against 2. With the right length, failure_ still holds the component's
    // reason.
    if (count != n)
      return failed(failWith("cannot unpack array of length " + std::to_string(count) +
                             " into a tuple of length " + std::to_string(n)));
    return componentFailed ? Step::Failed : Step::Ok;
  }

  // ---- Tagged objects ----

  // Reads {"t": name, "c": fields}. `fields` reads "c" once the constructor is known;
  // `captured` converts a "c" that came before "t", kept as a JsonValue until then.
  template <class Fields, class Captured>
  Step tagged(std::span<const std::string_view> names, std::span<const bool> hasFields,
              std::size_t& constructor, Fields&& fields, Captured&& captured) {
    // The first "t" and the first "c" count; repeats and other members are skipped. The verdict
    // waits for the closing brace, so a syntax error later in the object still comes first.
    if (peek() != '{') return noMatch();
    bool empty = false;
    if (open('}', empty) == Step::Broken) return Step::Broken;
    bool tagSeen = false, contentSeen = false;
    std::size_t tag = kNoConstructor;
    Step content = Step::Ok;
    // Without the tag the shape of "c" is unknown. For {"c": [], "t": "Para"} the array waits here
    // and is converted after the loop.
    std::optional<JsonValue> early;
    std::string name, tagText;
    while (!empty) {
      // A negative result means that the name has to be read the long way. Names that are not one
      // byte long become 0, which matches neither member.
      int key = in_.takeOneByteName();
      if (key < 0) {
        if (memberName(name) == Step::Broken) return Step::Broken;
        key = name.size() == 1 ? static_cast<unsigned char>(name[0]) : 0;
      }
      if (key == 't' && !tagSeen) {
        tagSeen = true;
        if (peek() == '"') {
          if (check(in_.readString(tagText)) == Step::Broken) return Step::Broken;
          // An unknown name gives kNoConstructor, and reading goes on; a "t" that is not a string
          // leaves the same value. Both end as no match below.
          tag = findName(names, tagText);
        } else if (skip() == Step::Broken) {
          return Step::Broken;
        }
      } else if (key == 'c' && !contentSeen) {
        contentSeen = true;
        if (!tagSeen) {
          early.emplace();
          if (check(in_.readValue(&*early)) == Step::Broken) return Step::Broken;
        } else if (tag != kNoConstructor && hasFields[tag]) {
          // A failure is kept in `content` while the other members are read. Only skip() can
          // follow for them, so failure_ stays intact until the return.
          content = within("c", fields(tag));
          if (content == Step::Broken) return Step::Broken;
        } else if (skip() == Step::Broken) {
          return Step::Broken;
        }
      } else if (skip() == Step::Broken) {
        return Step::Broken;
      }
      Next n = next('}');
      if (n == Next::Broken) return Step::Broken;
      if (n == Next::End) break;
    }
    // The order of these tests ranks the failures: missing "t", unknown constructor, missing "c",
    // then the content's own failure.
    if (!tagSeen) return failed(missingMember("t"));
    if (tag == kNoConstructor) return failed(failNoMatch());
    constructor = tag;
    // Comes before the test for "c", so a constructor without fields may have one or not; if it
    // does, the content is ignored.
    if (!hasFields[tag]) return Step::Ok;
    if (!contentSeen) return failed(missingMember("c"));
    if (early) {
      return within("c", captured(tag, *early));
    }
    return content;
  }

  // Enumerations are tagged objects without fields. The position of the name becomes the enum
  // value, so enumNames must list the names in the order of the enumerators.
  template <class Enum>
  Step enumeration(Enum& out) {
    std::size_t k = 0;
    auto names = enumNames<Enum>();
    auto none = [](auto&&...) { return Step::Ok; };
    Step step = tagged(names, std::span(kNoFields).first(names.size()), k, none, none);
    if (step == Step::Ok) out = static_cast<Enum>(k);
    return step;
  }

  // ---- Elements ----

  Step inlines(Inlines& out) {
    // Space is a placeholder until the tag is known. The reference to it stays valid during the
    // read, since nested elements are appended to lists of their own.
    Step step = list([&] { return inlineValue(out.emplace_back(Space{})); });
    out.shrink_to_fit();  // the tree stays whole until written: no room left unused
    return step;
  }

  Step blocks(Blocks& out) {
    return list([&] { return blockValue(out.emplace_back(Null{})); });
  }

  Step blockLists(std::vector<Blocks>& out) {
    return list([&] { return blocks(out.emplace_back()); });
  }

  Step texts(std::vector<Text>& out) {
    return list([&] { return text(out.emplace_back()); });
  }

  // The form is [identifier, [classes], [[key, value], ...]], for example ["top", ["wide"], [["k",
  // "v"]]].
  Step attributes(Attributes& out) {
    return tuple([&] { return text(out.identifier); }, [&] { return texts(out.classes); },
                 [&] {
                   return list([&] {
                     auto& pair = out.pairs.emplace_back();
                     return tuple([&] { return text(pair.first); },
                                  [&] { return text(pair.second); });
                   });
                 });
  }

  Step target(LinkTarget& out) {
    return tuple([&] { return text(out.url); }, [&] { return text(out.title); });
  }

  Step format(Format& out) {
    Text name;
    Step step = text(name);
    out = Format(std::move(name));
    return step;
  }

  // A plain object with named members, not a tagged one. Several members can fail while failure_
  // has room for one reason, so each failure is set aside under its member's position until the
  // closing brace.
  Step citation(Citation& out) {
    static constexpr std::string_view kMembers[] = {"citationId",      "citationPrefix",
                                                    "citationSuffix",  "citationMode",
                                                    "citationNoteNum", "citationHash"};
    if (peek() != '{') return noMatch();
    bool empty = false;
    if (open('}', empty) == Step::Broken) return Step::Broken;
    std::array<bool, 6> seen{};
    std::array<std::optional<ReadFailure>, 6> failures;
    std::string name;
    while (!empty) {
      if (memberName(name) == Step::Broken) return Step::Broken;
      // An unknown name gives 6, one past the last member, and is skipped like a repeated one.
      std::size_t k = std::find(std::begin(kMembers), std::end(kMembers), name) - kMembers;
      if (k < 6 && !seen[k]) {
        seen[k] = true;
        Step step = Step::Ok;
        switch (k) {
          case 0:
            step = text(out.citationId);
            break;
          case 1:
            step = inlines(out.citationPrefix);
            break;
          case 2:
            step = inlines(out.citationSuffix);
            break;
          case 3:
            step = enumeration(out.citationMode);
            break;
          case 4:
            step = integer(out.citationNoteNum);
            break;
          default:
            step = integer(out.citationHash);
            break;
        }
        if (step == Step::Broken) return Step::Broken;
        // within() has to add the member's name before the failure is moved out, since it works on
        // failure_.
        if (within(kMembers[k], step) == Step::Failed) failures[k] = std::move(failure_);
      } else if (skip() == Step::Broken) {
        return Step::Broken;
      }
      Next n = next('}');
      if (n == Next::Broken) return Step::Broken;
      if (n == Next::End) break;
    }
    // Members are looked up in their order; the first missing or failing one decides.
    for (std::size_t k = 0; k < 6; ++k) {
      // If citationHash fails and citationId is missing, the missing citationId is reported,
      // wherever the two would stand in the text.
      if (!seen[k]) return failed(missingMember(kMembers[k]));
      if (failures[k]) return failed(std::move(*failures[k]));
    }
    return Step::Ok;
  }

  // Reads the fields of a T with `read` into a fresh T, which then takes `out`'s place (also
  // after a failure: the result is dropped then anyway).
  template <class T, class Out, class Read>
  Step build(Out& out, Read&& read) {
    // `out` holds a placeholder of another type, so the fields need a T of their own to be read
    // into before it can be replaced.
    T node{};
    Step step = read(node);
    out = std::move(node);
    return step;
  }

  // A component reader that reads into `field` with the given member reader.
  template <class Field>
  auto into(Step (DocumentReader::*read)(Field&), Field& field) {
    // The callable refers to `field` without owning it, so it must be used while the node lives,
    // as tuple does. For the overloaded text, callers name the field type, as in into<Text>, to
    // pick the overload.
    return [this, read, &field] { return (this->*read)(field); };
  }

  template <class T>
  Step inlineList(Inline& out) {
    return build<T>(out, [&](T& node) { return inlines(node.content); });
  }

  Step inlineFields(std::size_t constructor, Inline& out) {
    using R = DocumentReader;
    // The numbers are positions in kInlineNames. 10 to 12 have no case and would be built as a
    // Span, so kInlineHasFields must mark them as having no fields; element then makes them with
    // `fieldless`.
    switch (constructor) {
      case 0:
        return build<Str>(out, [&](Str& node) { return text(node.text); });
      case 1:
        return inlineList<Emph>(out);
      case 2:
        return inlineList<Strong>(out);
      case 3:
        return inlineList<Strikeout>(out);
      case 4:
        return inlineList<Superscript>(out);
      case 5:
        return inlineList<Subscript>(out);
      case 6:
        return inlineList<SmallCaps>(out);
      case 7:
        return build<Quoted>(out, [&](Quoted& node) {
          return tuple(into(&R::enumeration<QuoteType>, node.quoteType),
                       into(&R::inlines, node.content));
        });
      case 8:
        return build<Cite>(out, [&](Cite& node) {
          return tuple(into(&R::citations, node.citations), into(&R::inlines, node.content));
        });
      case 9:
        return build<Code>(out, [&](Code& node) {
          return tuple(into(&R::attributes, node.attributes), into<Text>(&R::text, node.code));
        });
      case 13:
        return build<Math>(out, [&](Math& node) {
          return tuple(into(&R::enumeration<MathType>, node.mathType),
                       into<Text>(&R::text, node.content));
        });
      case 14:
        return build<RawInline>(out, [&](RawInline& node) {
          return tuple(into(&R::format, node.format), into<Text>(&R::text, node.content));
        });
      case 15:
        return build<Link>(out, [&](Link& node) { return linkFields(node); });
      case 16:
        return build<Image>(out, [&](Image& node) { return linkFields(node); });
      case 17:
        return build<Note>(out, [&](Note& node) { return blocks(node.content); });
      default:
        return build<Span>(out, [&](Span& node) {
          return tuple(into(&R::attributes, node.attributes), into(&R::inlines, node.content));
        });
    }
  }

  // A Link or an Image: attributes, text, target.
  template <class T>
  Step linkFields(T& node) {
    // A template because the two node types are unrelated but name these three fields alike.
    return tuple(into(&DocumentReader::attributes, node.attributes),
                 into(&DocumentReader::inlines, node.content),
                 into(&DocumentReader::target, node.target));
  }

  Step citations(std::vector<Citation>& out) {
    return list([&] { return citation(out.emplace_back()); });
  }

  // A tagged element: its fields read from the text, or from a "c" captured before its "t";
  // a constructor without fields is made by `fieldless`.
  template <class T, class Fieldless>
  Step element(T& out, std::span<const std::string_view> names, std::span<const bool> hasFields,
               Step (DocumentReader::*fields)(std::size_t, T&),
               Expected<T> (*fromValue)(std::size_t, JsonValue&), Fieldless&& fieldless) {
    // Both routes have to build the same element: `fields` from the text, `fromValue` from the
    // captured JsonValue. A constructor added to one must be added to the other. These frames
    // recur at every nested element, so larger locals here raise the stack that kStackPerLevel has
    // to cover.
    std::size_t k = 0;
    Step step = tagged(
        names, hasFields, k,
        [&](std::size_t constructor) { return (this->*fields)(constructor, out); },
        [&](std::size_t constructor, JsonValue& value) {
          return adopt(fromValue(constructor, value), out);
        });
    // After a failure k may still be kNoConstructor, so the step is tested before k is used as an
    // index.
    if (step == Step::Ok && !hasFields[k]) out = fieldless(k);
    return step;
  }

  Step inlineValue(Inline& out) {
    return element(out, kInlineNames, kInlineHasFields, &DocumentReader::inlineFields,
                   inlineFieldsFromJson, fieldlessInline);
  }

  Step blockFields(std::size_t constructor, Block& out) {
    using R = DocumentReader;
    // Positions in kBlockNames. 10 has no case and would fall to the Div below, so kBlockHasFields
    // must mark it as having no fields.
    switch (constructor) {
      case 0:
        return build<Plain>(out, [&](Plain& node) { return inlines(node.content); });
      case 1:
        return build<Para>(out, [&](Para& node) { return inlines(node.content); });
      case 2:
        return build<LineBlock>(out, [&](LineBlock& node) {
          return list([&] { return inlines(node.lines.emplace_back()); });
        });
      case 3:
        return build<CodeBlock>(out, [&](CodeBlock& node) {
          return tuple(into(&R::attributes, node.attributes), into<Text>(&R::text, node.code));
        });
      case 4:
        return build<RawBlock>(out, [&](RawBlock& node) {
          return tuple(into(&R::format, node.format), into<Text>(&R::text, node.content));
        });
      case 5:
        return build<BlockQuote>(out, [&](BlockQuote& node) { return blocks(node.content); });
      case 6:
        return build<OrderedList>(out, [&](OrderedList& node) {
          // The numbering is a tuple inside the outer one: [[start, style, delim], items]. A bad
          // style therefore gets index 1 and then 0 on its way out.
          auto numbering = [&] {
            return tuple(into(&R::integer, node.numbering.start),
                         into(&R::enumeration<ListNumberStyle>, node.numbering.style),
                         into(&R::enumeration<ListNumberDelim>, node.numbering.delim));
          };
          return tuple(numbering, into(&R::blockLists, node.items));
        });
      case 7:
        return build<BulletList>(out, [&](BulletList& node) { return blockLists(node.items); });
      case 8:
        return build<DefinitionList>(out, [&](DefinitionList& node) {
          return list([&] {
            // An entry is added before its pair is read, and the term and definitions go directly
            // into it.
            DefinitionEntry& entry = node.entries.emplace_back();
            return tuple(into(&R::inlines, entry.term), into(&R::blockLists, entry.definitions));
          });
        });
      case 9:
        return build<Header>(out, [&](Header& node) {
          return tuple(into(&R::integer, node.level), into(&R::attributes, node.attributes),
                       into(&R::inlines, node.content));
        });
      case 11:
        // Five components: caption, alignments, widths, head and rows. The rows are nested lists:
        // a list of rows, each a list of cells, each a list of blocks.
        return build<Table>(out, [&](Table& node) {
          auto alignments = [&] {
            return list([&] { return enumeration(node.alignments.emplace_back()); });
          };
          auto widths = [&] {
            return list([&] { return realNumber(node.widths.emplace_back()); });
          };
          auto rows = [&] { return list([&] { return blockLists(node.rows.emplace_back()); }); };
          return tuple(into(&R::inlines, node.caption), alignments, widths,
                       into(&R::blockLists, node.head), rows);
        });
      default:
        return build<Div>(out, [&](Div& node) {
          return tuple(into(&R::attributes, node.attributes), into(&R::blocks, node.content));
        });
    }
  }

  Step blockValue(Block& out) {
    return element(out, kBlockNames, kBlockHasFields, &DocumentReader::blockFields,
                   blockFieldsFromJson, fieldlessBlock);
  }

  // ---- Metadata ----

  // Members are converted in the order of the text, but of two failing members the one that
  // comes first in member order is reported (equal hashes: the later in the text).
  Step metaMapping(MetaMapping& out) {
    if (peek() != '{') return mismatch("Map k v");
    bool empty = false;
    if (open('}', empty) == Step::Broken) return Step::Broken;
    // Ordered, so that no choice of names (hash collisions) makes this grow faster than n log n.
    std::set<std::string, std::less<>> seen;
    std::optional<ReadFailure> first;
    std::uint32_t firstKey = 0;
    std::string name;
    while (!empty) {
      if (memberName(name) == Step::Broken) return Step::Broken;
      // The first member of a name counts; a later one is skipped without conversion, even if the
      // first one failed.
      if (seen.insert(name).second) {
        MetaValue value = MetaBool{false};
        Step step = within(std::string_view(name), metaValue(value));
        if (step == Step::Broken) return Step::Broken;
        if (step == Step::Failed) {
          std::uint32_t key = memberOrderKey(keyHash(name));
          // The `<=` lets a later member win at equal keys. If three members fail with keys 7, 3
          // and 3, the third is reported.
          if (!first || key <= firstKey) {
            first = std::move(failure_);
            firstKey = key;
          }
        } else if (!first) {
          // The name is copied because the string is reused for the next member. Once a member has
          // failed nothing more is stored, but the others are still converted, as one of them may
          // come earlier in member order.
          out.push_back(MetaEntry{name, std::move(value)});
        }
      } else if (skip() == Step::Broken) {
        return Step::Broken;
      }
      Next n = next('}');
      if (n == Next::Broken) return Step::Broken;
      if (n == Next::End) break;
    }
    if (first) return failed(std::move(*first));
    // Sorted by key whatever the order in the text. `seen` keeps the keys distinct, so the result
    // is unambiguous.
    std::sort(out.begin(), out.end(),
              [](const MetaEntry& a, const MetaEntry& b) { return a.key < b.key; });
    return Step::Ok;
  }

  // Uses the numbering of metaValueFieldsFromJson, which handles the same constructors when "c"
  // came before "t".
  Step metaFields(std::size_t constructor, MetaValue& out) {
    switch (constructor) {
      case 0:
        return build<MetaMap>(out, [&](MetaMap& node) { return metaMapping(node.entries); });
      case 1:
        return build<MetaList>(out, [&](MetaList& node) {
          return list([&] { return metaValue(node.items.emplace_back(MetaBool{false})); });
        });
      case 2:
        return build<MetaBool>(out, [&](MetaBool& node) { return boolean(node.value); });
      case 3:
        return build<MetaString>(out, [&](MetaString& node) { return text(node.text); });
      case 4:
        return build<MetaInlines>(out, [&](MetaInlines& node) { return inlines(node.content); });
      default:
        return build<MetaBlocks>(out, [&](MetaBlocks& node) { return blocks(node.content); });
    }
  }

  Step metaValue(MetaValue& out) {
    // Every metadata constructor has fields.
    return element(out, kMetaValueNames, kMetaValueHasFields, &DocumentReader::metaFields,
                   metaValueFieldsFromJson, [](std::size_t) { return MetaValue(MetaBool{false}); });
  }

  // ---- The envelope ----

  Step envelope(Pandoc& out) {
    if (peek() != '{') return noMatch();
    bool empty = false;
    if (open('}', empty) == Step::Broken) return Step::Broken;
    enum Member { kVersion, kMeta, kBlocks };
    static constexpr std::string_view kNames[] = {"pandoc-api-version", "meta", "blocks"};
    std::array<bool, 3> seen{};
    // Failures wait here because the version may stand after the metadata and blocks, as it does
    // after the blocks in what pandocToJson writes, and its own failure must win.
    std::array<std::optional<ReadFailure>, 3> failures;
    bool versionNull = false;
    std::vector<std::int64_t> version;
    std::string name;
    while (!empty) {
      if (memberName(name) == Step::Broken) return Step::Broken;
      std::size_t k = std::find(std::begin(kNames), std::end(kNames), name) - kNames;
      if (k < 3 && !seen[k]) {
        seen[k] = true;
        Step step = Step::Ok;
        if (k == kVersion) {
          // A null version counts as absent. It still goes through skip(), which reads the whole
          // word and not just its first letter.
          versionNull = peek() == 'n';
          step = versionNull ? skip() : list([&] { return integer(version.emplace_back()); });
        } else if (k == kMeta) {
          step = metaMapping(out.meta.entries);
        } else {
          step = blocks(out.blocks);
        }
        if (step == Step::Broken) return Step::Broken;
        if (within(kNames[k], step) == Step::Failed) failures[k] = std::move(failure_);
      } else if (skip() == Step::Broken) {
        return Step::Broken;
      }
      Next n = next('}');
      if (n == Next::Broken) return Step::Broken;
      if (n == Next::End) break;
    }
    // The version first, then the metadata, then the blocks, whatever their order in the text.
    if (failures[kVersion]) return failed(std::move(*failures[kVersion]));
    if (!seen[kVersion] || versionNull) return failed(failWith("JSON missing pandoc-api-version."));
    // Gets no step added, so the failure belongs to the document itself and not to the version
    // member.
    if (auto incompatible = checkApiVersion(version)) return failed(std::move(*incompatible));
    if (!seen[kMeta]) return failed(missingMember("meta"));
    if (failures[kMeta]) return failed(std::move(*failures[kMeta]));
    if (!seen[kBlocks]) return failed(missingMember("blocks"));
    if (failures[kBlocks]) return failed(std::move(*failures[kBlocks]));
    return Step::Ok;
  }

  JsonReader in_;
  std::string scratch_;  // a Str's text before it takes its compact form
  // Set by broken() and moved out by run(); no value is read after it is set.
  ParseFailure broken_;
  // Holds the latest failure alone. Code that goes on converting values after a failure has to
  // move it out first, as citation, metaMapping and envelope do.
  ReadFailure failure_;
};

}  // namespace

// The reader and its buffers last for this one call; the result is the document, a ParseFailure or
// a ReadFailure.
DocumentReadResult readDocument(ByteSource& source, std::size_t maxNesting) {
  return DocumentReader(source, maxNesting).run();
}

}  // namespace kestavorni
