// The standard streams' read and write loops over stand-ins for the system: descriptors that
// are interrupted, not ready or take nothing; Windows pipes that hand messages over in parts,
// carry empty writes or do not wait; a console that takes text in pieces.
#include "app/stream_loops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kestavorni::platform {
namespace {

// --- POSIX descriptors ------------------------------------------------------------------------

// Answers each call with the next scripted result; a positive count takes (or gives) that many
// bytes. A call past the end of the script is a test failure and an error, so no loop can spin.
class ScriptedDescriptor final : public DescriptorCalls {
 public:
  std::vector<ReadResult<int>> answers;
  std::vector<int> waitAnswers;  // 0 when not given
  std::string source;            // what reads hand out, in order
  std::string taken;             // what writes took, in order
  int calls = 0;
  int readableWaits = 0;
  int writableWaits = 0;

  ReadResult<int> read(char* into, std::size_t capacity) override {
    ReadResult<int> answer = next();
    if (answer.count > 0) {
      auto count = std::min({static_cast<std::size_t>(answer.count), capacity, source.size()});
      source.copy(into, count);
      source.erase(0, count);
      answer.count = static_cast<std::ptrdiff_t>(count);
    }
    return answer;
  }
  ReadResult<int> write(const char* bytes, std::size_t size) override {
    ReadResult<int> answer = next();
    if (answer.count > 0) {
      EXPECT_LE(static_cast<std::size_t>(answer.count), size);
      taken.append(bytes, std::min(static_cast<std::size_t>(answer.count), size));
    }
    return answer;
  }
  int waitUntilReadable() override { return wait(readableWaits); }
  int waitUntilWritable() override { return wait(writableWaits); }

 private:
  ReadResult<int> next() {
    if (static_cast<std::size_t>(calls) >= answers.size()) {
      ADD_FAILURE() << "more calls than scripted";
      return {-1, EIO};
    }
    return answers[static_cast<std::size_t>(calls++)];
  }
  int wait(int& counter) {
    std::size_t at = static_cast<std::size_t>(readableWaits + writableWaits);
    ++counter;
    return at < waitAnswers.size() ? waitAnswers[at] : 0;
  }
};

struct DescriptorWriteCase {
  std::string name;
  std::vector<ReadResult<int>> answers;
  std::vector<int> waitAnswers;
  WriteEnd end;
  int error;
  std::string taken;  // of "0123456789"
  int writableWaits;
};

void PrintTo(const DescriptorWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class DescriptorWrite : public testing::TestWithParam<DescriptorWriteCase> {};

TEST_P(DescriptorWrite, EndsAsExpected) {
  const DescriptorWriteCase& c = GetParam();
  ScriptedDescriptor fd;
  fd.answers = c.answers;
  fd.waitAnswers = c.waitAnswers;
  const std::string text = "0123456789";
  WriteResult<int> result = writeDescriptor(fd, text.data(), text.size());
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(fd.taken, c.taken);
  EXPECT_EQ(fd.writableWaits, c.writableWaits);
  EXPECT_EQ(fd.readableWaits, 0);
  EXPECT_EQ(static_cast<std::size_t>(fd.calls), c.answers.size()) << "calls left unmade";
}

const std::vector<DescriptorWriteCase> kDescriptorWrites = {
    {"AllAtOnce", {{10, 0}}, {}, WriteEnd::kWritten, 0, "0123456789", 0},
    {"InPieces", {{3, 0}, {1, 0}, {6, 0}}, {}, WriteEnd::kWritten, 0, "0123456789", 0},
    // A write that takes nothing for a non-empty request would be made again for ever.
    {"TakesNothing", {{0, 0}}, {}, WriteEnd::kNoProgress, 0, "", 0},
    {"TakesNothingAfterSome", {{4, 0}, {0, 0}}, {}, WriteEnd::kNoProgress, 0, "0123", 0},
    {"Interrupted", {{-1, EINTR}, {10, 0}}, {}, WriteEnd::kWritten, 0, "0123456789", 0},
    {"FullNonBlockingPipeIsWaitedOn",
     {{5, 0}, {-1, EAGAIN}, {-1, EWOULDBLOCK}, {5, 0}},
     {},
     WriteEnd::kWritten,
     0,
     "0123456789",
     2},
    {"WaitFails", {{-1, EAGAIN}}, {EBADF}, WriteEnd::kFailed, EBADF, "", 1},
    {"BrokenPipe", {{2, 0}, {-1, EPIPE}}, {}, WriteEnd::kReaderGone, EPIPE, "01", 0},
    {"ConnectionReset", {{-1, ECONNRESET}}, {}, WriteEnd::kReaderGone, ECONNRESET, "", 0},
    {"FileTooLarge", {{7, 0}, {-1, EFBIG}}, {}, WriteEnd::kFailed, EFBIG, "0123456", 0},
    {"NoSpace", {{-1, ENOSPC}}, {}, WriteEnd::kFailed, ENOSPC, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, DescriptorWrite, testing::ValuesIn(kDescriptorWrites),
                         [](const auto& info) { return info.param.name; });

struct DescriptorReadCase {
  std::string name;
  std::vector<ReadResult<int>> answers;
  std::vector<int> waitAnswers;
  ReadResult<int> result;
  int readableWaits;
};

void PrintTo(const DescriptorReadCase& c, std::ostream* os) {
  *os << c.name;
}

class DescriptorRead : public testing::TestWithParam<DescriptorReadCase> {};

TEST_P(DescriptorRead, EndsAsExpected) {
  const DescriptorReadCase& c = GetParam();
  ScriptedDescriptor fd;
  fd.answers = c.answers;
  fd.waitAnswers = c.waitAnswers;
  fd.source = "abcdef";
  char buffer[16];
  ReadResult<int> result = readDescriptor(fd, buffer, sizeof buffer);
  EXPECT_EQ(result.count, c.result.count);
  EXPECT_EQ(result.error, c.result.error);
  if (result.count > 0) {
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(result.count)),
              std::string("abcdef").substr(0, static_cast<std::size_t>(result.count)));
  }
  EXPECT_EQ(fd.readableWaits, c.readableWaits);
  EXPECT_EQ(fd.writableWaits, 0);
  EXPECT_EQ(static_cast<std::size_t>(fd.calls), c.answers.size()) << "calls left unmade";
}

const std::vector<DescriptorReadCase> kDescriptorReads = {
    {"Bytes", {{4, 0}}, {}, {4, 0}, 0},
    {"End", {{0, 0}}, {}, {0, 0}, 0},
    {"Interrupted", {{-1, EINTR}, {6, 0}}, {}, {6, 0}, 0},
    {"EmptyNonBlockingPipeIsWaitedOn", {{-1, EAGAIN}, {-1, EAGAIN}, {3, 0}}, {}, {3, 0}, 2},
    {"EndAfterWaiting", {{-1, EWOULDBLOCK}, {0, 0}}, {}, {0, 0}, 1},
    {"WaitFails", {{-1, EAGAIN}}, {ENOMEM}, {-1, ENOMEM}, 1},
    {"Fails", {{-1, EISDIR}}, {}, {-1, EISDIR}, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, DescriptorRead, testing::ValuesIn(kDescriptorReads),
                         [](const auto& info) { return info.param.name; });

// --- Windows handles ----------------------------------------------------------------------------

constexpr std::uint32_t kAccessDenied = 5;  // ERROR_ACCESS_DENIED
constexpr std::uint32_t kDiskFull = 112;    // ERROR_DISK_FULL

// A pipe as Windows keeps one: byte or message mode, waiting or not. Writes that the other end
// makes later are queued and arrive one at each pause, so a non-waiting reader finds the pipe
// empty in between. On the writing side it holds up to `capacity` bytes, and a pause lets its
// reader take them all.
class FakePipe final : public HandleCalls {
 public:
  bool messages = false;
  bool noWait = false;
  bool pipe = true;
  std::size_t capacity = SIZE_MAX;
  std::deque<std::string> arrived;  // messages (or writes) ready to be read
  std::deque<std::string> later;    // arriving one per pause
  bool writerClosed = true;         // once `later` is empty
  bool readerClosed = false;
  std::uint32_t readerGoneError = windows_error::kNoData;
  std::string held;                     // written, not yet taken by the reader
  std::string delivered;                // taken by the reader
  std::vector<std::size_t> writeSizes;  // each write that took bytes
  int reads = 0;
  int pauses = 0;

  bool readFile(char* into, std::uint32_t capacityOfRead, std::uint32_t& count,
                std::uint32_t& error) override {
    ++reads;
    count = 0;
    if (arrived.empty()) {
      if (later.empty() && writerClosed) return failWith(error, windows_error::kBrokenPipe);
      if (noWait) return failWith(error, windows_error::kNoData);
      // A waiting read would block until the next write: it comes now.
      arrived.push_back(later.front());
      later.pop_front();
    }
    std::string& front = arrived.front();
    count = static_cast<std::uint32_t>(std::min<std::size_t>(front.size(), capacityOfRead));
    front.copy(into, count);
    if (messages && front.size() > count) {
      front.erase(0, count);
      return failWith(error, windows_error::kMoreData);
    }
    front.erase(0, count);
    if (front.empty() || messages) arrived.pop_front();
    return true;
  }

  bool writeFile(const char* bytes, std::uint32_t size, std::uint32_t& count,
                 std::uint32_t& error) override {
    count = 0;
    if (readerClosed) return failWith(error, readerGoneError);
    std::size_t free = capacity - held.size();
    std::size_t take = size <= free ? size : messages ? 0 : free;
    if (!noWait && take < size) {
      ADD_FAILURE() << "a waiting pipe would have blocked";
      return failWith(error, kAccessDenied);
    }
    held.append(bytes, take);
    if (take > 0) writeSizes.push_back(take);
    count = static_cast<std::uint32_t>(take);
    return true;
  }

  bool isPipe() override { return pipe; }
  bool pipeConnected() override {
    return pipe && !(arrived.empty() && later.empty() && writerClosed);
  }
  bool pipeNoWait() override { return pipe && noWait; }
  void pause() override {
    ++pauses;
    if (pauses > 100'000) {
      ADD_FAILURE() << "too many pauses";
      readerClosed = true;
      writerClosed = true;
      later.clear();
    }
    if (!later.empty()) {
      arrived.push_back(later.front());
      later.pop_front();
    }
    delivered += held;
    held.clear();
  }

 private:
  static bool failWith(std::uint32_t& error, std::uint32_t value) {
    error = value;
    return false;
  }
};

// Reads as the JSON reader does: pieces of `piece` bytes until the end or a failure.
struct ReadAll {
  std::string text;
  bool failed = false;
  std::uint32_t error = 0;
};

ReadAll readAll(HandleCalls& calls, std::size_t piece) {
  ReadAll all;
  std::string buffer(piece, '\0');
  for (int reads = 0; reads < 100'000; ++reads) {
    ReadResult<std::uint32_t> got = readHandle(calls, buffer.data(), buffer.size());
    if (got.count < 0) {
      all.failed = true;
      all.error = got.error;
      return all;
    }
    if (got.count == 0) return all;
    all.text.append(buffer, 0, static_cast<std::size_t>(got.count));
  }
  ADD_FAILURE() << "the input never ended";
  return all;
}

struct PipeReadCase {
  std::string name;
  bool messages;
  bool noWait;
  std::vector<std::string> arrived;
  std::vector<std::string> later;
};

void PrintTo(const PipeReadCase& c, std::ostream* os) {
  *os << c.name;
}

class PipeRead : public testing::TestWithParam<PipeReadCase> {};

// Every byte the other end wrote arrives, in order, and then the end.
TEST_P(PipeRead, GetsEveryByteThenTheEnd) {
  const PipeReadCase& c = GetParam();
  FakePipe pipe;
  pipe.messages = c.messages;
  pipe.noWait = c.noWait;
  pipe.arrived.assign(c.arrived.begin(), c.arrived.end());
  pipe.later.assign(c.later.begin(), c.later.end());
  std::string expected;
  for (const auto& part : c.arrived)
    expected += part;
  for (const auto& part : c.later)
    expected += part;
  ReadAll all = readAll(pipe, 4);
  EXPECT_FALSE(all.failed) << "error " << all.error;
  EXPECT_EQ(all.text, expected);
  EXPECT_TRUE(pipe.arrived.empty() && pipe.later.empty()) << "the end came too early";
}

const std::string kLong = "a message longer than one read";

const std::vector<PipeReadCase> kPipeReads = {
    {"Bytes", false, false, {"abc", "defgh"}, {}},
    {"MessageLongerThanARead", true, false, {kLong}, {}},
    {"MessagesLongAndShort", true, false, {"ab", kLong, "cdefgh", "ijkl"}, {}},
    // An empty write is a successful read of nothing, not the end.
    {"EmptyWriteFirst", false, false, {"", "abc"}, {}},
    {"EmptyMessagesBetween", true, false, {"ab", "", "", kLong, ""}, {}},
    {"EmptyWriteArrivingLater", false, false, {}, {"", "abc", ""}},
    // A non-waiting pipe is empty until the writer goes on.
    {"NoWaitEmptyAtFirst", false, true, {}, {"abc", "def"}},
    {"NoWaitEmptyBetween", false, true, {"ab"}, {"cdefg", "h"}},
    {"NoWaitMessages", true, true, {"ab"}, {kLong, "", "c"}},
};

INSTANTIATE_TEST_SUITE_P(Table, PipeRead, testing::ValuesIn(kPipeReads),
                         [](const auto& info) { return info.param.name; });

// One ReadFile answer, for the cases a pipe model does not make.
class ScriptedHandle final : public HandleCalls {
 public:
  struct Answer {
    bool ok;
    std::uint32_t count;
    std::uint32_t error;
  };
  std::vector<Answer> answers;
  bool pipe = true;
  bool connected = true;
  bool noWait = false;
  int calls = 0;
  int pauses = 0;

  bool readFile(char* into, std::uint32_t capacity, std::uint32_t& count,
                std::uint32_t& error) override {
    Answer answer = next();
    count = std::min(answer.count, capacity);
    std::fill_n(into, count, 'x');
    error = answer.error;
    return answer.ok;
  }
  bool writeFile(const char*, std::uint32_t size, std::uint32_t& count,
                 std::uint32_t& error) override {
    Answer answer = next();
    count = std::min(answer.count, size);
    error = answer.error;
    return answer.ok;
  }
  bool isPipe() override { return pipe; }
  bool pipeConnected() override { return connected; }
  bool pipeNoWait() override { return noWait; }
  void pause() override { ++pauses; }

 private:
  Answer next() {
    if (static_cast<std::size_t>(calls) >= answers.size()) {
      ADD_FAILURE() << "more calls than scripted";
      return {false, 0, kAccessDenied};
    }
    return answers[static_cast<std::size_t>(calls++)];
  }
};

struct HandleReadCase {
  std::string name;
  bool pipe;
  bool connected;
  std::vector<ScriptedHandle::Answer> answers;
  ReadResult<std::uint32_t> result;
};

void PrintTo(const HandleReadCase& c, std::ostream* os) {
  *os << c.name;
}

class HandleRead : public testing::TestWithParam<HandleReadCase> {};

TEST_P(HandleRead, EndsAsExpected) {
  const HandleReadCase& c = GetParam();
  ScriptedHandle handle;
  handle.pipe = c.pipe;
  handle.connected = c.connected;
  handle.answers = c.answers;
  char buffer[8];
  ReadResult<std::uint32_t> result = readHandle(handle, buffer, sizeof buffer);
  EXPECT_EQ(result.count, c.result.count);
  EXPECT_EQ(result.error, c.result.error);
  EXPECT_EQ(static_cast<std::size_t>(handle.calls), c.answers.size()) << "calls left unmade";
}

const std::vector<HandleReadCase> kHandleReads = {
    {"FileBytes", false, false, {{true, 8, 0}}, {8, 0}},
    {"FileEnd", false, false, {{true, 0, 0}}, {0, 0}},
    {"FileEndAsError", false, false, {{false, 0, windows_error::kHandleEof}}, {0, 0}},
    {"PipeWriterClosed", true, false, {{false, 0, windows_error::kBrokenPipe}}, {0, 0}},
    // Wine ends a pipe of the host with a read of nothing; the other end is gone by then.
    {"PipeReadOfNothingAfterTheWriterClosed", true, false, {{true, 0, 0}}, {0, 0}},
    {"PipeReadOfNothingThenBytes", true, true, {{true, 0, 0}, {true, 3, 0}}, {3, 0}},
    {"PartOfAMessage", true, true, {{false, 8, windows_error::kMoreData}}, {8, 0}},
    {"NoWaitPipeClosedWhileEmpty", true, false, {{false, 0, windows_error::kNoData}}, {0, 0}},
    {"NoDataFromAFileIsAFailure",
     false,
     false,
     {{false, 0, windows_error::kNoData}},
     {-1, windows_error::kNoData}},
    {"Fails", true, true, {{false, 0, kAccessDenied}}, {-1, kAccessDenied}},
};

INSTANTIATE_TEST_SUITE_P(Table, HandleRead, testing::ValuesIn(kHandleReads),
                         [](const auto& info) { return info.param.name; });

std::string digits(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i)
    text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

struct NoWaitWriteCase {
  std::string name;
  bool messages;
  std::size_t capacity;
  std::size_t heldAtStart;  // bytes already in the pipe
  std::size_t size;
  std::size_t mostWrites;  // how many writes it may take
};

void PrintTo(const NoWaitWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class NoWaitWrite : public testing::TestWithParam<NoWaitWriteCase> {};

// A full non-waiting pipe takes nothing for a while; everything arrives, in order, in writes
// that grow again once there is room.
TEST_P(NoWaitWrite, WritesEverything) {
  const NoWaitWriteCase& c = GetParam();
  FakePipe pipe;
  pipe.messages = c.messages;
  pipe.noWait = true;
  pipe.capacity = c.capacity;
  pipe.held = std::string(c.heldAtStart, '#');
  const std::string text = digits(c.size);
  WriteResult<std::uint32_t> result = writeHandle(pipe, text.data(), text.size());
  EXPECT_EQ(result.end, WriteEnd::kWritten);
  pipe.pause();  // the reader takes the rest
  EXPECT_EQ(pipe.delivered, std::string(c.heldAtStart, '#') + text);
  EXPECT_GT(pipe.pauses, 1);
  for (std::size_t size : pipe.writeSizes)
    EXPECT_LE(size, c.capacity);
  EXPECT_LE(pipe.writeSizes.size(), c.mostWrites);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoWaitWrite,
    testing::Values(NoWaitWriteCase{"Bytes", false, 64, 32, 1000, 40},
                    NoWaitWriteCase{"Messages", true, 64, 32, 1000, 40},
                    // One byte free at first: the offers shrink to one byte, then grow back.
                    NoWaitWriteCase{"MessagesOneByteFree", true, 4096, 4095, 100'000, 100},
                    NoWaitWriteCase{"MessagesOneByteRoom", true, 1, 0, 10, 10}),
    [](const auto& info) { return info.param.name; });

struct HandleWriteCase {
  std::string name;
  bool noWait;
  std::vector<ScriptedHandle::Answer> answers;
  WriteEnd end;
  std::uint32_t error;
};

void PrintTo(const HandleWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class HandleWrite : public testing::TestWithParam<HandleWriteCase> {};

TEST_P(HandleWrite, EndsAsExpected) {
  const HandleWriteCase& c = GetParam();
  ScriptedHandle handle;
  handle.noWait = c.noWait;
  handle.answers = c.answers;
  const std::string text = digits(10);
  WriteResult<std::uint32_t> result = writeHandle(handle, text.data(), text.size());
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(static_cast<std::size_t>(handle.calls), c.answers.size()) << "calls left unmade";
}

const std::vector<HandleWriteCase> kHandleWrites = {
    {"InPieces", false, {{true, 4, 0}, {true, 6, 0}}, WriteEnd::kWritten, 0},
    // Only a non-waiting pipe has a reason to take nothing; elsewhere it would loop for ever.
    {"TakesNothing", false, {{true, 0, 0}}, WriteEnd::kNoProgress, 0},
    {"TakesNothingAfterSome", false, {{true, 3, 0}, {true, 0, 0}}, WriteEnd::kNoProgress, 0},
    {"NoWaitTakesNothingThenAll",
     true,
     {{true, 0, 0}, {true, 5, 0}, {true, 5, 0}},
     WriteEnd::kWritten,
     0},
    {"ReaderGoneNoData",
     false,
     {{false, 0, windows_error::kNoData}},
     WriteEnd::kReaderGone,
     windows_error::kNoData},
    {"ReaderGoneBrokenPipe",
     false,
     {{true, 2, 0}, {false, 0, windows_error::kBrokenPipe}},
     WriteEnd::kReaderGone,
     windows_error::kBrokenPipe},
    {"ReaderGoneUnderWine",
     false,
     {{false, 0, windows_error::kPipeNotConnected}},
     WriteEnd::kReaderGone,
     windows_error::kPipeNotConnected},
    {"DiskFull", false, {{false, 0, kDiskFull}}, WriteEnd::kFailed, kDiskFull},
};

INSTANTIATE_TEST_SUITE_P(Table, HandleWrite, testing::ValuesIn(kHandleWrites),
                         [](const auto& info) { return info.param.name; });

// --- A Windows console --------------------------------------------------------------------------

struct Utf16Case {
  std::string name;
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf16 : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16, FromUtf8) {
  EXPECT_EQ(utf16FromUtf8(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16,
    testing::Values(Utf16Case{"Empty", "", u""}, Utf16Case{"Ascii", "kv: x\r\n", u"kv: x\r\n"},
                    Utf16Case{"TwoAndThreeBytes", "h\xc3\xa0n \xe6\xbc\xa2", u"h\u00e0n \u6f22"},
                    Utf16Case{"FourBytesAsASurrogatePair", "\xf0\x9f\x98\x80!", u"\U0001F600!"},
                    Utf16Case{"StrayByte", "kest\xe4vorni", u"kest\uFFFDvorni"},
                    Utf16Case{"CutSequenceAtTheEnd", "a\xe6\xbc", u"a\uFFFD\uFFFD"},
                    Utf16Case{"EncodedSurrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf16Case{"OverlongSlash", "\xc0\xaf", u"\uFFFD\uFFFD"}),
    [](const auto& info) { return info.param.name; });

class FakeConsole final : public ConsoleCalls {
 public:
  std::vector<std::u16string> pieces;  // as offered
  std::u16string shown;
  std::uint32_t most = UINT32_MAX;  // units taken from each piece at most
  int failAt = -1;                  // the call that fails
  bool writeConsole(const char16_t* text, std::uint32_t size, std::uint32_t& written) override {
    if (static_cast<int>(pieces.size()) == failAt) return false;
    pieces.emplace_back(text, size);
    written = std::min(size, most);
    shown.append(text, written);
    return true;
  }
};

TEST(Console, GetsTheReportAsUtf16) {
  FakeConsole console;
  const std::string report = "\xe3\x82\xb1\xe3\x82\xb9\xe3\x82\xbf.exe: Error in $: x\r\n";
  EXPECT_TRUE(writeConsoleText(console, report));
  EXPECT_EQ(console.shown, u"\u30b1\u30b9\u30bf.exe: Error in $: x\r\n");
  EXPECT_EQ(console.pieces.size(), 1u);
}

// Long text goes in pieces the console can take, none ending inside a surrogate pair.
TEST(Console, LongTextInPiecesThatKeepPairsWhole) {
  for (std::size_t lead : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(lead);
    FakeConsole console;
    std::string text(lead, 'a');
    for (int i = 0; i < 10'000; ++i)
      text += "\xf0\x9f\x98\x80";  // one pair each
    EXPECT_TRUE(writeConsoleText(console, text));
    EXPECT_EQ(console.shown, utf16FromUtf8(text));
    EXPECT_GT(console.pieces.size(), 1u);
    for (const std::u16string& piece : console.pieces) {
      EXPECT_LE(piece.size(), kConsolePiece);
      EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << "pair parted";
    }
  }
}

TEST(Console, PartialWritesGoOn) {
  FakeConsole console;
  console.most = 3;
  EXPECT_TRUE(writeConsoleText(console, "kestavorni: x\r\n"));
  EXPECT_EQ(console.shown, u"kestavorni: x\r\n");
}

TEST(Console, FailureOrNoProgressStops) {
  FakeConsole failing;
  failing.failAt = 1;
  failing.most = 2;
  EXPECT_FALSE(writeConsoleText(failing, "abcdef"));
  EXPECT_EQ(failing.shown, u"ab");
  FakeConsole stuck;
  stuck.most = 0;
  EXPECT_FALSE(writeConsoleText(stuck, "abcdef"));
  EXPECT_EQ(stuck.pieces.size(), 1u);
}

}  // namespace
}  // namespace kestavorni::platform
