// How deep a document a stack holds: the depth derived from a stack's size must fit that stack
// through reading, rewriting, writing and releasing the tree, for every kind of element that
// nests, in this very build.
#include <pthread.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/work_stack.hpp"
#include "filter/driver.hpp"
#include "limited_run.hpp"
#include "ruby/ruby_link.hpp"

namespace kestavorni {
namespace {

using platform::kStackPerLevel;
using platform::kStackReserve;
using platform::kWorkStackBytes;
using platform::nestingLimitFor;
using platform::stackBytesFor;
using testing::depthOf;
using testing::repeated;

TEST(WorkStack, NestingLimitForAStack) {
  struct Case {
    std::size_t stackBytes;
    std::size_t levels;
  };
  const Case cases[] = {
      {kWorkStackBytes, kMaxNesting},
      {stackBytesFor(kMaxNesting), kMaxNesting},
      {stackBytesFor(kMaxNesting) - 1, 490000},
      {stackBytesFor(174677), 170000},
      {stackBytesFor(5461) + kStackPerLevel - 1, 5400},
      {stackBytesFor(100), 100},
      {stackBytesFor(99), 99},
      {stackBytesFor(1), 1},
      {kStackReserve + kStackPerLevel - 1, 0},
      {kStackReserve, 0},
      {0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nestingLimitFor(c.stackBytes), c.levels) << c.stackBytes << " bytes";
}

// Runs `work` on a thread of its own whose stack is `stackBytes`.
int onStackOf(std::size_t stackBytes, const std::function<int()>& work) {
  struct Job {
    const std::function<int()>* work;
    int result;
  } job{&work, -1};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  int made = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* running = static_cast<Job*>(argument);
        running->result = (*running->work)();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (made != 0) return -2;
  pthread_join(thread, nullptr);
  return job.result;
}

struct DeepRun {
  int status = -1;
  std::string output;
  std::string errors;
};

// The whole run on `input` for "html", with the nesting limit at `maxNesting`, on a stack of
// exactly what that limit takes.
DeepRun runDeep(const std::string& input, std::size_t maxNesting) {
  DeepRun run;
  int result = onStackOf(stackBytesFor(maxNesting), [&] {
    TextSource source(input);
    StringSink output, errors;
    std::optional<Format> format = Format("html");
    InlineFunction handler = [&](Inline&& item) {
      return rewriteRubyLink(format, std::move(item));
    };
    run.status =
        runFilter(handler, FilterStreams{source, output, errors, "kestavorni"}, maxNesting);
    run.output = std::move(output.text);
    run.errors = std::move(errors.text);
    return 0;
  });
  EXPECT_EQ(result, 0) << "no thread with that stack";
  return run;
}

constexpr std::string_view kLink =
    R"({"t":"Link","c":[["",[],[]],[{"t":"Str","c":"a"}],["-b",""]]})";
constexpr std::string_view kRuby =
    R"({"t":"RawInline","c":["html","<ruby>b<rp>(</rp><rt>a</rt><rp>)</rp></ruby>"]})";

// Where the nesting goes: in a paragraph's inlines, in the blocks, or in the metadata.
enum class Place { Inlines, Blocks, Meta };

struct Shape {
  std::string name;
  Place place;
  std::string open;   // one element, up to where the next one goes
  std::string close;  // its end, written as the program writes it
};

// Input and output of `count` nested elements of the shape around a ruby link (a MetaBool in
// the metadata); `bottom` replaces the innermost value when given.
std::pair<std::string, std::string> nestedDocument(const Shape& shape, std::size_t count,
                                                   std::string_view bottom = {}) {
  std::string in, out;
  std::string inner(shape.place == Place::Meta ? R"({"t":"MetaBool","c":true})" : kLink);
  std::string innerOut(shape.place == Place::Meta ? inner : std::string(kRuby));
  if (shape.place == Place::Blocks) {
    inner = R"({"t":"Plain","c":[)" + inner + "]}";
    innerOut = R"({"t":"Plain","c":[)" + innerOut + "]}";
  }
  if (!bottom.empty()) inner = bottom;
  std::string body = repeated(shape.open, count) + inner + repeated(shape.close, count);
  std::string bodyOut = repeated(shape.open, count) + innerOut + repeated(shape.close, count);
  std::string blocks = "[]", blocksOut = "[]", meta = "{}", metaOut = "{}";
  if (shape.place == Place::Inlines) {
    blocks = R"([{"t":"Para","c":[)" + body + "]}]";
    blocksOut = R"([{"t":"Para","c":[)" + bodyOut + "]}]";
  } else if (shape.place == Place::Blocks) {
    blocks = "[" + body + "]";
    blocksOut = "[" + bodyOut + "]";
  } else {
    meta = R"({"k":)" + body + "}";
    metaOut = R"({"k":)" + bodyOut + "}";
  }
  in = R"({"pandoc-api-version":[1,17,5,4],"meta":)" + meta + R"(,"blocks":)" + blocks + "}";
  out = R"({"blocks":)" + blocksOut + R"(,"pandoc-api-version":[1,17,5,4],"meta":)" + metaOut + "}";
  return {in, out};
}

// Every element that holds elements of its own kind, in each place it can hold them, written
// in the program's own member order so that the output repeats it.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"Emph", Place::Inlines, R"({"t":"Emph","c":[)", "]}"},
      {"Quoted", Place::Inlines, R"({"t":"Quoted","c":[{"t":"DoubleQuote"},[)", "]]}"},
      {"Span", Place::Inlines, R"({"t":"Span","c":[["",[],[]],[)", "]]}"},
      {"Link", Place::Inlines, R"({"t":"Link","c":[["",[],[]],[)", R"(],["u",""]]})"},
      {"Image", Place::Inlines, R"({"t":"Image","c":[["",[],[]],[)", R"(],["u",""]]})"},
      {"Cite", Place::Inlines, R"({"t":"Cite","c":[[],[)", "]]}"},
      {"Cite prefix", Place::Inlines,
       R"({"t":"Cite","c":[[{"citationSuffix":[],"citationNoteNum":0,"citationMode":)"
       R"({"t":"NormalCitation"},"citationPrefix":[)",
       R"(],"citationId":"a","citationHash":0}],[]]})"},
      {"Note in Para", Place::Inlines, R"({"t":"Note","c":[{"t":"Para","c":[)", "]}]}"},
      {"BlockQuote", Place::Blocks, R"({"t":"BlockQuote","c":[)", "]}"},
      {"Div", Place::Blocks, R"({"t":"Div","c":[["",[],[]],[)", "]]}"},
      {"BulletList", Place::Blocks, R"({"t":"BulletList","c":[[)", "]]}"},
      {"OrderedList", Place::Blocks,
       R"({"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[)", "]]]}"},
      {"DefinitionList", Place::Blocks, R"({"t":"DefinitionList","c":[[[],[[)", "]]]]}"},
      {"Table head", Place::Blocks, R"({"t":"Table","c":[[],[],[],[[)", "]],[]]}"},
      {"Table row", Place::Blocks, R"({"t":"Table","c":[[],[],[],[],[[[)", "]]]]}"},
      {"Para, Note, BlockQuote", Place::Blocks,
       R"({"t":"Para","c":[{"t":"Note","c":[{"t":"BlockQuote","c":[)", "]}]}]}"},
      {"MetaList", Place::Meta, R"({"t":"MetaList","c":[)", "]}"},
      {"MetaMap", Place::Meta, R"({"t":"MetaMap","c":{"k":)", "}}"},
      {"MetaMap in MetaList", Place::Meta, R"({"t":"MetaList","c":[{"t":"MetaMap","c":{"k":)",
       "}}]}"},
  };
  return all;
}

// About this many levels: enough that the frames dwarf what lies below the first level, little
// enough for a quick test.
constexpr std::size_t kLevels = 20000;

// How many elements of the shape make about kLevels levels.
std::size_t elementsFor(const Shape& shape) {
  std::size_t perElement =
      depthOf(nestedDocument(shape, 2).first) - depthOf(nestedDocument(shape, 1).first);
  return kLevels / std::max<std::size_t>(perElement, 1);
}

TEST(WorkStack, TheDeepestAcceptedDocumentFitsItsStack) {
  for (const Shape& shape : shapes()) {
    auto [in, out] = nestedDocument(shape, elementsFor(shape));
    std::size_t depth = depthOf(in);
    DeepRun run = runDeep(in, depth);
    EXPECT_EQ(run.status, 0) << shape.name << ": " << run.errors.substr(0, 300);
    EXPECT_TRUE(run.output == out) << shape.name;
    // One level less and it is the report, with the limit in it.
    DeepRun deeper = runDeep(in, depth - 1);
    EXPECT_EQ(deeper.status, 1) << shape.name;
    EXPECT_EQ(deeper.output, "") << shape.name;
    EXPECT_TRUE(deeper.errors.starts_with(
        "kestavorni: Error in $: " + parse_message::nestingMessage(depth - 1) + "\r\n"))
        << shape.name << ": " << deeper.errors.substr(0, 300);
  }
}

TEST(WorkStack, AFailureAtTheDeepestLevelFitsItsStack) {
  // The tree read so far is released on the way back up, from every level.
  for (const Shape& shape : shapes()) {
    auto [in, out] = nestedDocument(shape, elementsFor(shape), R"({"t":"Nothing"})");
    std::size_t depth = depthOf(in);
    DeepRun run = runDeep(in, depth);
    EXPECT_EQ(run.status, 1) << shape.name;
    EXPECT_EQ(run.output, "") << shape.name;
    EXPECT_TRUE(run.errors.starts_with("kestavorni: Error in $."))
        << shape.name << ": " << run.errors.substr(0, 300);
  }
}

}  // namespace
}  // namespace kestavorni
