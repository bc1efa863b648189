// The direct reader must tell exactly what reading the JSON value first and converting it tells.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/document_json.hpp"
#include "document/document_reader.hpp"

namespace kestavorni {
namespace {

std::string written(const Pandoc& document) {
  StringSink sink;
  JsonWriter writer(sink);
  pandocToJson(document, writer);
  writer.flush();
  return sink.text;
}

// What reading through a JsonValue gives: the output text, or the failure.
std::string throughValue(std::string_view text) {
  ParseResult parsed = parseJsonText(text);
  // Parsing runs to the end of the text before conversion begins, so here a parse failure beats a
  // conversion failure by itself. The prefix gives it the same form as in direct below.
  if (auto* failure = std::get_if<ParseFailure>(&parsed)) return "Error in $: " + failure->message;
  auto document = pandocFromJson(std::get<JsonValue>(parsed));
  if (!document) return formatReadFailure(document.failure());
  return written(*document);
}

// The piece is how many bytes the source hands over at a time. The default of 1 << 20, about a
// million, is larger than the texts written out in this file, so they arrive in one piece.
std::string direct(std::string_view text, std::size_t piece = 1 << 20) {
  TextSource source(text, piece);
  DocumentReadResult read = readDocument(source);
  // The result is one of three: a parse failure, a conversion failure or the document. A parse
  // failure is reported at the root $, while formatReadFailure supplies the path for a conversion
  // failure.
  if (auto* failure = std::get_if<ParseFailure>(&read)) return "Error in $: " + failure->message;
  if (auto* failure = std::get_if<ReadFailure>(&read)) return formatReadFailure(*failure);
  return written(std::get<Pandoc>(read));
}

std::string doc(std::string_view blocks, std::string_view meta = "{}") {
  return "{\"pandoc-api-version\":[1,17,5,4],\"meta\":" + std::string(meta) +
         ",\"blocks\":" + std::string(blocks) + "}";
}

// Another test file has a Case and a written of its own; the unnamed namespace keeps them apart
// when both are linked into one program.
struct Case {
  std::string input;
  std::string expected;  // what both readers must give
};

// The rows fix which failure counts, an order that a reader working straight from the text has to
// restore. With blocks 5 ahead of version [1,16] in the text, the version is reported. A syntax
// error later in the text beats a conversion failure, as in the row that ends in x.
std::vector<Case> cases() {
  // Opens a block list and a Para whose content is still missing; each row adds the content and
  // closes both with }].
  const std::string para = "[{\"t\":\"Para\",\"c\":";
  // Of duplicate members the first counts: with t as Str then Space and c as "a" then 5, the
  // result is Str "a". fapxe and hebda have equal hashes, and there the failure names whichever
  // stands later in the text, while for date and title the text order makes no difference. Tuples
  // are measured before they are read, so a Code content of length 3 is refused for its length
  // although the 5 inside would fail too.
  return {
      {doc("[]"), "{\"blocks\":[],\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}"},
      // "c" before "t", duplicates and extra members.
      {doc(para + "[{\"c\":\"x\",\"t\":\"Str\"}]}]"),
       "{\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"x\"}]}],"
       "\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}"},
      {doc(para + "[{\"c\":5,\"t\":\"Str\"}]}]"),
       "Error in $.blocks[0].c[0].c: expected String, encountered Number"},
      {doc(para + "[{\"c\":5,\"t\":\"Space\"}]}]"),
       "{\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Space\"}]}],"
       "\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}"},
      {doc(para + "[{\"t\":\"Str\",\"c\":\"a\",\"c\":5,\"t\":\"Space\",\"x\":1}]}]"),
       "{\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"a\"}]}],"
       "\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}"},
      {doc(para + "[{\"c\":\"a\"}]}]"), "Error in $.blocks[0].c[0]: key \"t\" not present"},
      {doc(para + "[{\"t\":\"Str\"}]}]"), "Error in $.blocks[0].c[0]: key \"c\" not present"},
      {doc(para + "[{\"t\":\"str\",\"c\":5}]}]"), "Error in $.blocks[0].c[0]: mismatch"},
      {doc(para + "[{\"t\":7,\"c\":\"x\"}]}]"), "Error in $.blocks[0].c[0]: mismatch"},
      {doc(para + "[[1]]}]"), "Error in $.blocks[0].c[0]: mismatch"},
      // A tuple's length is decided before its components.
      {doc(para + "[{\"t\":\"Code\",\"c\":[[\"\",[5],[]]]}]}]"),
       "Error in $.blocks[0].c[0].c: cannot unpack array of length 1 into a tuple of length 2"},
      {doc(para + "[{\"t\":\"Code\",\"c\":[[\"\",[5],[]],\"x\",3]}]}]"),
       "Error in $.blocks[0].c[0].c: cannot unpack array of length 3 into a tuple of length 2"},
      {doc(para + "[{\"t\":\"Code\",\"c\":[[\"\",[5],[]],\"x\"]}]}]"),
       "Error in $.blocks[0].c[0].c[0][1][0]: expected String, encountered Number"},
      {doc(para + "[{\"t\":\"Code\",\"c\":[[\"\",[],[]],7]}]}]"),
       "Error in $.blocks[0].c[0].c[1]: expected String, encountered Number"},
      {doc(para + "[{\"t\":\"Code\",\"c\":{}}]}]"),
       "Error in $.blocks[0].c[0].c: expected (a, b), encountered Object"},
      // The first failing element of a list.
      {doc(para + "[{\"t\":\"Str\",\"c\":1},{\"t\":\"Str\",\"c\":2}]}]"),
       "Error in $.blocks[0].c[0].c: expected String, encountered Number"},
      // Citation members in their fixed order, not the text's.
      {doc(para + "[{\"t\":\"Cite\",\"c\":[[{\"citationHash\":\"x\",\"citationId\":1}],[]]}]}]"),
       "Error in $.blocks[0].c[0].c[0][0].citationId: expected String, encountered Number"},
      {doc(para +
           "[{\"t\":\"Cite\",\"c\":[[{\"citationHash\":\"x\",\"citationId\":\"a\"}],[]]}]}]"),
       "Error in $.blocks[0].c[0].c[0][0]: key \"citationPrefix\" not present"},
      // The envelope: version, then metadata, then blocks, whatever the text's order.
      {"{\"blocks\":5,\"meta\":[],\"pandoc-api-version\":[1,16]}",
       "Error in $: Incompatible API versions: encoded with [1,16] but attempted to decode with "
       "[1,17,5,4]."},
      {"{\"blocks\":5,\"meta\":[]}", "Error in $: JSON missing pandoc-api-version."},
      {"{\"blocks\":5,\"pandoc-api-version\":null,\"meta\":[]}",
       "Error in $: JSON missing pandoc-api-version."},
      {"{\"blocks\":5,\"pandoc-api-version\":[1,17,2.5],\"meta\":[]}",
       "Error in $['pandoc-api-version'][2]: Int is either floating or will cause over or "
       "underflow: 2.5"},
      {"{\"blocks\":5,\"pandoc-api-version\":[1,17],\"meta\":[]}",
       "Error in $.meta: expected Map k v, encountered Array"},
      {"{\"blocks\":5,\"pandoc-api-version\":[1,17],\"meta\":{}}",
       "Error in $.blocks: expected [a], encountered Number"},
      {"{\"pandoc-api-version\":[1,17],\"meta\":{}}", "Error in $: key \"blocks\" not present"},
      {"{\"pandoc-api-version\":[1,17]}", "Error in $: key \"meta\" not present"},
      {"[]", "Error in $: mismatch"},
      {"\"x\"", "Error in $: mismatch"},
      // Metadata members: the first failing one in member order, whatever the text's order.
      {doc("[]", "{\"title\":5,\"date\":6}"), "Error in $.meta.date: mismatch"},
      {doc("[]", "{\"date\":6,\"title\":5}"), "Error in $.meta.date: mismatch"},
      {doc("[]", "{\"fapxe\":1,\"hebda\":2}"), "Error in $.meta.hebda: mismatch"},
      {doc("[]", "{\"hebda\":1,\"fapxe\":2}"), "Error in $.meta.fapxe: mismatch"},
      {doc("[]", "{\"a\":{\"t\":\"MetaBool\",\"c\":true},\"a\":5}"),
       "{\"blocks\":[],\"pandoc-api-version\":[1,17,5,4],\"meta\":{\"a\":{\"t\":\"MetaBool\","
       "\"c\":true}}}"},
      {doc("[]", "{\"a-b\":{\"c\":1}}"), "Error in $.meta['a-b']: key \"t\" not present"},
      {doc("[]", "{\"m\":{\"c\":{\"x\":{\"t\":\"MetaBool\",\"c\":1}},\"t\":\"MetaMap\"}}"),
       "Error in $.meta.m.c.x.c: expected Bool, encountered Number"},
      // A parse failure anywhere wins over any conversion failure.
      {doc(para + "[{\"t\":\"Str\",\"c\":1}]}]") + " x", "Error in $: endOfInput"},
      {doc(para + "[{\"t\":\"Str\",\"c\":1},{\"t\":\"Str\",\"c\":tru}]}]"), "Error in $: keyword"},
      {doc(para + "[{\"t\":\"Str\",\"c\":1},{\"t\":\"Str\",\"c\":\"\\x\"}]}]"),
       "Error in $: Failed reading: Cannot decode input: decodeUtf8: Invalid UTF-8 stream"},
      {"{\"blocks\":[1,]", "Error in $: Failed reading: not a valid json value"},
      {"{\"meta\":{\"a\" 1}", "Error in $: Failed reading: expectColon"},
      {"{\"pandoc-api-version\":[1 17]}", "Error in $: Failed reading: expectByte"},
      {"", "Error in $: not enough input"},
      {"{\"pandoc-api-version\":[1,17],\"meta\":{},\"blocks\":[{\"t\":\"Para\",\"c\":[",
       "Error in $: not enough input"},
      // Numbers.
      {doc("[{\"t\":\"Header\",\"c\":[1.5,[\"\",[],[]],[]]}]"),
       "Error in $.blocks[0].c[0]: Int is either floating or will cause over or underflow: 1.5"},
      {doc("[{\"t\":\"Header\",\"c\":[2.0e0,[\"\",[],[]],[]]}]"),
       "{\"blocks\":[{\"t\":\"Header\",\"c\":[2,[\"\",[],[]],[]]}],"
       "\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}"},
      {doc("[{\"t\":\"Table\",\"c\":[[],[{\"t\":\"AlignLeft\"}],[null,0.05,2.50,1e20],[],[[]]]}]"),
       "{\"blocks\":[{\"t\":\"Table\",\"c\":[[],[{\"t\":\"AlignLeft\"}],[null,5.0e-2,2.5,"
       "100000000000000000000],[],[[]]]}],\"pandoc-api-version\":[1,17,5,4],\"meta\":{}}"},
      {doc("[{\"t\":\"Table\",\"c\":[[],[],[\"w\"],[],[]]}]"),
       "Error in $.blocks[0].c[2][0]: expected Double, encountered String"},
  };
}

// Comparing each reader with a written-out text, and not only with the other, also catches a
// mistake the two share.
TEST(ReadDocument, TellsWhatReadingThroughAJsonValueTells) {
  for (const Case& c : cases()) {
    EXPECT_EQ(throughValue(c.input), c.expected) << "through a value: " << c.input;
    EXPECT_EQ(direct(c.input), c.expected) << "direct: " << c.input;
    // With one byte at a time, boundaries fall inside names, numbers and escapes, so a reader that
    // lost its state between pieces would show it here.
    EXPECT_EQ(direct(c.input, 1), c.expected) << "direct, 1-byte pieces: " << c.input;
  }
}

// The closing brace is the last character, so each shorter prefix is incomplete JSON and only the
// full length gives a document. The two readers must agree on the failure text too, not just on
// refusing.
TEST(ReadDocument, AgreesOnEveryPrefixOfARealisticDocument) {
  std::string text = doc(
      "[{\"t\":\"Header\",\"c\":[1,[\"h\",[\"x\"],[[\"k\",\"v\"]]],[{\"t\":\"Str\",\"c\":\"T\"}]]},"
      "{\"t\":\"Para\",\"c\":[{\"t\":\"Link\",\"c\":[[\"\",[],[]],[{\"t\":\"Str\",\"c\":\"a\"}],"
      "[\"-b\",\"\"]]},{\"t\":\"Space\"},{\"t\":\"Note\",\"c\":[{\"t\":\"Plain\",\"c\":[]}]}]}]",
      "{\"title\":{\"t\":\"MetaInlines\",\"c\":[{\"t\":\"Str\",\"c\":\"x\"}]}}");
  // Starts with the empty text and, through <=, ends with the whole one.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    // The view ends inside a longer string, so the reader has to go by the length it is given and
    // not by a terminating zero.
    std::string_view prefix(text.data(), length);
    EXPECT_EQ(direct(prefix), throughValue(prefix)) << "prefix of length " << length;
  }
}

TEST(ReadDocument, AgreesOnTheJsonTestSuiteFiles) {
  std::filesystem::path folder =
      std::filesystem::path(KESTAVORNI_TEST_DATA) / "JSONTestSuite" / "test_parsing";
  // ASSERT, because directory_iterator throws for a folder that does not exist.
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder << " is missing";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Binary mode passes on the bytes as they are in the file, including ones that are not valid
    // text.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Only agreement is tested here: no expected text is stored, and the order in which the folder
    // lists its files does not matter.
    EXPECT_EQ(direct(content.str()), throughValue(content.str())) << entry.path().filename();
    ++files;
  }
  // Without this the test would pass on an empty or half-filled folder, having compared nothing or
  // too little.
  EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace kestavorni
