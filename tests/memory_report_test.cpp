// Memory that runs out in the middle of a run: whichever stage it stops, the run ends with one
// line that names that stage and status 1, the document read so far released.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "filter/driver.hpp"
#include "ruby/ruby_link.hpp"

namespace kestavorni {
namespace {

// What a failed allocation throws, as the run would meet it at that point.
enum class Thrown { BadAlloc, LengthError, None };

// A std::length_error does not derive from std::bad_alloc, so a handler for bad_alloc alone would
// let it through. None falls to bad_alloc here, which is why callers test for it first.
[[noreturn]] void raise(Thrown what) {
  if (what == Thrown::LengthError) throw std::length_error("vector::reserve");
  throw std::bad_alloc();
}

// Hands out the text in pieces; the read after `piecesBeforeFailing` throws.
class FailingSource final : public ByteSource {
 public:
  // The text is borrowed as a view, so the string behind it must outlive the source.
  FailingSource(std::string_view text, std::size_t piecesBeforeFailing, Thrown thrown)
      : text_(text), left_(piecesBeforeFailing), thrown_(thrown) {}
  std::ptrdiff_t read(char* into, std::size_t capacity) override {
    // The test against None comes first, so a source that must not fail leaves the counter alone.
    // Otherwise 0 throws at the first read, and 1500 lets 1500 reads through and throws at the
    // next.
    if (thrown_ != Thrown::None && left_-- == 0) raise(thrown_);
    // At most 1000 bytes a read make the count of reads a measure of progress. Once the text is
    // used up the count is 0, which tells the reader the input has ended.
    std::size_t count = std::min({capacity, text_.size(), std::size_t{1000}});
    std::copy_n(text_.data(), count, into);
    text_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  std::string_view text_;
  std::size_t left_;
  Thrown thrown_;
};

// Takes `writesBeforeFailing` writes; the next one throws.
class FailingSink final : public ByteSink {
 public:
  FailingSink(std::size_t writesBeforeFailing, Thrown thrown)
      : left_(writesBeforeFailing), thrown_(thrown) {}
  bool write(const char* bytes, std::size_t size) override {
    // Throwing before the append keeps the failed write out of `text`, whose size is then exactly
    // what earlier writes delivered.
    if (thrown_ != Thrown::None && left_-- == 0) raise(thrown_);
    text.append(bytes, size);
    return true;
  }
  std::string text;

 private:
  std::size_t left_;
  Thrown thrown_;
};

// Each paragraph holds a plain string and a link whose target starts with a dash, so the handler
// has one ruby link to rewrite per paragraph.
std::string documentWith(std::size_t paragraphs) {
  std::string blocks;
  for (std::size_t i = 0; i < paragraphs; ++i)
    blocks += R"({"t":"Para","c":[{"t":"Str","c":"a text of some length"},)"
              R"({"t":"Link","c":[["",[],[]],[{"t":"Str","c":"a"}],["-b",""]]}]},)";
  // Drops the comma after the last paragraph; with no paragraphs there would be nothing to drop,
  // so the count must be at least 1.
  blocks.pop_back();
  return R"({"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[)" + blocks + "]}";
}

TEST(MemoryReport, NamesTheStageThatRanOut) {
  // About 3 MB: the writer hands its 1 MiB buffer to the output three times.
  const std::string input = documentWith(25000);
  // A count matters only when the Thrown beside it is not None. `outputBytes` is what the sink
  // must hold at the end: 0 unless writing had begun, and 2 << 20 when two 1 MiB buffers went out
  // before the third write threw.
  struct Case {
    std::string name;
    std::size_t readsBefore;
    Thrown inReading;
    bool inRewriting;
    std::size_t writesBefore;
    Thrown inWriting;
    std::string report;
    std::size_t outputBytes;
  };
  const std::string kRead = "kestavorni: not enough memory to read the document\r\n";
  const std::string kRewrite = "kestavorni: not enough memory to rewrite the document\r\n";
  const std::string kWrite = "kestavorni: not enough memory to write the document\r\n";
  const Case cases[] = {
      {"at the first read", 0, Thrown::BadAlloc, false, 0, Thrown::None, kRead, 0},
      {"halfway through reading", 1500, Thrown::BadAlloc, false, 0, Thrown::None, kRead, 0},
      {"a reservation too large", 1500, Thrown::LengthError, false, 0, Thrown::None, kRead, 0},
      {"rewriting", 0, Thrown::None, true, 0, Thrown::None, kRewrite, 0},
      {"before the first byte is written", 0, Thrown::None, false, 0, Thrown::BadAlloc, kWrite, 0},
      {"after output began", 0, Thrown::None, false, 2, Thrown::LengthError, kWrite, 2 << 20},
  };
  for (const Case& c : cases) {
    FailingSource source(input, c.readsBefore, c.inReading);
    FailingSink output(c.writesBefore, c.inWriting);
    StringSink errors;
    std::size_t links = 0;
    InlineFunction handler = [&](Inline&& item) {
      // The 20000th of 25000 links throws. By then the rewritten paragraphs would fill more than
      // two 1 MiB buffers, so the expected 0 bytes of output also show that writing waits until
      // rewriting is done.
      if (c.inRewriting && item.get<Link>() != nullptr && ++links == 20000) raise(Thrown::BadAlloc);
      return rewriteRubyLink(Format("html"), std::move(item));
    };
    int status = runFilter(handler, FilterStreams{source, output, errors, "kestavorni"});
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_EQ(errors.text, c.report) << c.name;
    EXPECT_EQ(output.text.size(), c.outputBytes) << c.name;
  }
}

// The control for the cases above: the same document and handler with nothing thrown must succeed,
// so the failures there come from the injected exceptions.
TEST(MemoryReport, NothingRunsOutOnTheSameDocument) {
  const std::string input = documentWith(25000);
  FailingSource source(input, 0, Thrown::None);
  FailingSink output(0, Thrown::None);
  StringSink errors;
  InlineFunction handler = [](Inline&& item) {
    return rewriteRubyLink(Format("html"), std::move(item));
  };
  EXPECT_EQ(runFilter(handler, FilterStreams{source, output, errors, "kestavorni"}), 0);
  EXPECT_EQ(errors.text, "");
  // Rewriting makes each paragraph longer, about 137 bytes instead of 121, so 25000 of them pass 3
  // MiB. That guarantees the third write on which the case failing after two writes depends.
  EXPECT_GT(output.text.size(), std::size_t{3} << 20);
}

TEST(MemoryReport, OneLineInOneWrite) {
  // Counts the writes, so that a report shows whether it came whole.
  class CountingSink final : public ByteSink {
   public:
    bool write(const char* bytes, std::size_t size) override {
      ++writes;
      text.append(bytes, size);
      return true;
    }
    std::string text;
    int writes = 0;
  };
  // Long enough that the report is expected in more than one write; its text must still arrive
  // complete and in order.
  const std::string longName(600, 'k');
  struct Case {
    std::string_view name;
    std::string_view doing;
    std::string report;
    // Whether exactly one write is expected; false demands any other number.
    bool whole;
  };
  const Case cases[] = {
      {"kestavorni", "start", "kestavorni: not enough memory to start\r\n", true},
      {"", "read the document", ": not enough memory to read the document\r\n", true},
      {longName, "write the document", longName + ": not enough memory to write the document\r\n",
       false},
  };
  for (const Case& c : cases) {
    CountingSink errors;
    writeMemoryReport(errors, c.name, c.doing);
    EXPECT_EQ(errors.text, c.report);
    EXPECT_EQ(errors.writes == 1, c.whole) << errors.writes << " writes";
  }
}

}  // namespace
}  // namespace kestavorni
