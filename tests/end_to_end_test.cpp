// The built program as a user meets it: started as a child process under a chosen name, fed
// bytes on standard input, judged by its standard output, standard error and exit status.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// The program under test is the one built beside the tests unless KESTAVORNI_TEST_EXECUTABLE
// names another. KESTAVORNI_TEST_LAUNCHER, when set, names a program on PATH that starts it,
// such as "wine" for the Windows build. A launcher gives the program its own path as argv[0].
std::string environmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}
const std::string kExecutable = environmentOr("KESTAVORNI_TEST_EXECUTABLE", KESTAVORNI_EXECUTABLE);
const std::string kLauncher = environmentOr("KESTAVORNI_TEST_LAUNCHER", "");

std::string_view lastPart(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Under a launcher the name in reports is the executable's file name, whatever argv[0] the
// test asks for; only cases that call the program "kestavorni" can still run there.
bool nameCannotBeGiven(std::string_view argv0) {
  return !kLauncher.empty() && lastPart(argv0) != "kestavorni";
}

// An expected report line written for the name "kestavorni", for the name actually reported.
std::string asReported(const std::string& line) {
  if (kLauncher.empty() || !line.starts_with("kestavorni: ")) return line;
  return std::string(lastPart(kExecutable)) + line.substr(std::string_view("kestavorni").size());
}

struct Outcome {
  std::string out;
  std::string err;  // after the bytes the test put there first (Streams::stderrStartsFull)
  int status = -1;  // the exit status; -1 when a signal ended the program
  int signal = 0;   // the signal that ended it, 0 if none
};

// Where the child's standard streams go when not to the pipes the test reads and writes, and
// how the test treats those pipes.
struct Streams {
  std::optional<std::string> stdinPath;    // opened for reading instead of the input bytes
  std::optional<std::string> stdoutPath;   // opened for writing instead of a pipe
  std::optional<std::string> stderrPath;   // opened for writing instead of a pipe
  std::optional<std::size_t> stdoutLimit;  // close the read end after this many bytes
  bool stdoutIsTcp = false;                // a TCP connection on 127.0.0.1 instead of a pipe
  // The program's ends of the pipes in non-blocking mode, as another program sharing them may
  // have set it.
  bool stdinNonBlocking = false;
  bool stdoutNonBlocking = false;
  bool stderrNonBlocking = false;
  bool stderrStartsFull = false;  // the test fills the error pipe before the program starts
  // The input is fed up to this many bytes, then the rest after a pause.
  std::optional<std::size_t> inputPauseAt;
  bool drainLater = false;              // standard output and error are read only after a pause
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE for the program
};

// Long enough for the program to meet an empty or full pipe; nothing depends on it otherwise.
constexpr std::chrono::milliseconds kPause{200};

[[noreturn]] void fail(const char* what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void close() { reset(-1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read;
  Descriptor write;
};

void makePipe(Pipe& pipe) {
  int ends[2];
  // Close-on-exec, so that no child keeps an end it was not handed.
  if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  pipe.read.reset(ends[0]);
  pipe.write.reset(ends[1]);
}

void setNonBlocking(const Descriptor& d) {
  int flags = ::fcntl(d.get(), F_GETFL);
  if (flags < 0 || ::fcntl(d.get(), F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

// Both ends of a TCP connection on 127.0.0.1.
void makeTcpConnection(Descriptor& accepted, Descriptor& connected) {
  Descriptor listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listening.open()) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(listening.get(), generic, length) != 0) fail("bind");
  if (::listen(listening.get(), 1) != 0) fail("listen");
  if (::getsockname(listening.get(), generic, &length) != 0) fail("getsockname");
  connected.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connected.open()) fail("socket");
  if (::connect(connected.get(), generic, length) != 0) fail("connect");
  accepted.reset(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!accepted.open()) fail("accept4");
}

// Sets the file-size limit of this process while it lives, so that a child started meanwhile
// inherits it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::optional<rlim_t> limit) {
    if (!limit) return;
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) fail("getrlimit");
    rlimit lowered = saved_;
    lowered.rlim_cur = *limit;
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) fail("setrlimit");
    set_ = true;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &saved_);
  }

 private:
  rlimit saved_{};
  bool set_ = false;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    if (int e = posix_spawn_file_actions_init(&actions); e != 0) fail("file actions", e);
    if (int e = posix_spawnattr_init(&attributes); e != 0) fail("spawn attributes", e);
    // The test ignores SIGPIPE for itself; the program must start with the ordinary
    // disposition and an empty mask, as it would from a shell.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  void dup(int from, int to) {
    if (int e = posix_spawn_file_actions_adddup2(&actions, from, to); e != 0) fail("adddup2", e);
  }
  void open(int to, const std::string& path, int flags) {
    if (int e = posix_spawn_file_actions_addopen(&actions, to, path.c_str(), flags, 0); e != 0)
      fail("addopen", e);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

Outcome runProgramWith(const std::string& argv0, const std::vector<std::string>& args,
                       std::string_view input, const Streams& streams) {
  // A program that stops reading early must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  Pipe in, out, err;
  SpawnSetup setup;
  if (streams.stdinPath) {
    setup.open(STDIN_FILENO, *streams.stdinPath, O_RDONLY);
  } else {
    makePipe(in);
    if (streams.stdinNonBlocking) setNonBlocking(in.read);
    setup.dup(in.read.get(), STDIN_FILENO);
  }
  if (streams.stdoutPath) {
    setup.open(STDOUT_FILENO, *streams.stdoutPath, O_WRONLY);
  } else {
    if (streams.stdoutIsTcp) {
      makeTcpConnection(out.read, out.write);
    } else {
      makePipe(out);
    }
    if (streams.stdoutNonBlocking) setNonBlocking(out.write);
    setup.dup(out.write.get(), STDOUT_FILENO);
  }
  std::size_t errFilled = 0;
  if (streams.stderrPath) {
    setup.open(STDERR_FILENO, *streams.stderrPath, O_WRONLY);
  } else {
    makePipe(err);
    if (streams.stderrNonBlocking || streams.stderrStartsFull) setNonBlocking(err.write);
    const std::string filler(4096, '#');
    for (bool full = !streams.stderrStartsFull; !full;) {
      ssize_t done = ::write(err.write.get(), filler.data(), filler.size());
      if (done > 0) errFilled += static_cast<std::size_t>(done);
      if (done < 0 && errno != EAGAIN) fail("filling the error pipe");
      full = done < 0;
    }
    setup.dup(err.write.get(), STDERR_FILENO);
  }

  std::vector<std::string> words{argv0};
  if (!kLauncher.empty()) words = {kLauncher, kExecutable};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid;
  {
    FileSizeLimit limit(streams.fileSizeLimit);
    if (int e = kLauncher.empty() ? posix_spawn(&pid, kExecutable.c_str(), &setup.actions,
                                                &setup.attributes, argv.data(), environ)
                                  : posix_spawnp(&pid, kLauncher.c_str(), &setup.actions,
                                                 &setup.attributes, argv.data(), environ);
        e != 0)
      fail("posix_spawn", e);
  }
  in.read.close();
  out.write.close();
  err.write.close();

  if (in.write.open()) {
    setNonBlocking(in.write);
    if (input.empty()) in.write.close();
  }

  // One loop for all three pipes, so that a full pipe on one side never stalls the others.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  const Clock::time_point drainFrom = streams.drainLater ? started + kPause : started;
  std::size_t inputUntilPause = std::min(streams.inputPauseAt.value_or(input.size()), input.size());
  std::optional<Clock::time_point> inputResumes;
  if (inputUntilPause == 0 && !input.empty()) inputResumes = started + kPause;
  Outcome outcome;
  std::string errWithFiller;
  char buffer[1 << 16];
  while (in.write.open() || out.read.open() || err.read.open()) {
    const Clock::time_point now = Clock::now();
    if (inputResumes && now >= *inputResumes) {
      inputResumes.reset();
      inputUntilPause = input.size();
    }
    const bool draining = now >= drainFrom;
    pollfd fds[3];
    nfds_t count = 0;
    auto watch = [&](Descriptor& d, short events, bool wanted) {
      if (d.open() && wanted) fds[count++] = pollfd{d.get(), events, 0};
    };
    watch(in.write, POLLOUT, !inputResumes);
    watch(out.read, POLLIN, draining);
    watch(err.read, POLLIN, draining);
    int timeout = -1;
    auto until = [&](Clock::time_point then) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
      timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
    };
    if (inputResumes) until(*inputResumes);
    if (!draining) until(drainFrom);
    if (::poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write.get()) {
        ssize_t done = ::write(in.write.get(), input.data(), inputUntilPause);
        if (done < 0 && errno != EAGAIN && errno != EINTR) {
          in.write.close();  // the program stopped reading; what it made of that is the result
        } else if (done > 0) {
          input.remove_prefix(static_cast<std::size_t>(done));
          inputUntilPause -= static_cast<std::size_t>(done);
          if (input.empty()) {
            in.write.close();
          } else if (inputUntilPause == 0) {
            inputResumes = Clock::now() + kPause;
          }
        }
        continue;
      }
      Descriptor& from = fds[i].fd == out.read.get() ? out.read : err.read;
      std::string& into = &from == &out.read ? outcome.out : errWithFiller;
      std::size_t room = sizeof buffer;
      if (&from == &out.read && streams.stdoutLimit)
        room = std::min(room, *streams.stdoutLimit - into.size());
      ssize_t got = ::read(from.get(), buffer, room);
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        fail("read");
      }
      if (got == 0) {
        from.close();
        continue;
      }
      into.append(buffer, static_cast<std::size_t>(got));
      if (&from == &out.read && streams.stdoutLimit && into.size() >= *streams.stdoutLimit)
        from.close();
    }
  }

  int status;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  // The filler comes back first and whole, or the program wrote into the middle of it.
  if (errWithFiller.size() < errFilled || errWithFiller.find_first_not_of('#') < errFilled)
    throw std::runtime_error("the error pipe's filler came back changed");
  outcome.err = errWithFiller.substr(errFilled);
  return outcome;
}

Outcome runProgram(const std::string& argv0, const std::vector<std::string>& args,
                   std::string_view input) {
  return runProgramWith(argv0, args, input, Streams{});
}

// Everything before the first line feed, without the CR in front of it.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

// The lines of a text whose every line break is CR LF; none when any line break is not, or
// when the text does not end with one.
std::optional<std::vector<std::string>> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos || lf == from || text[lf - 1] != '\r') return std::nullopt;
    if (text.find('\r', from) != lf - 1) return std::nullopt;  // a lone CR inside a line
    lines.push_back(text.substr(from, lf - 1 - from));
    from = lf + 1;
  }
  return lines;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// --- The document of the table -----------------------------------------------------------------

// A ruby link as input: its Str written "c" first, to show the output puts "t" first.
constexpr std::string_view kRubyLinkIn =
    R"({"t":"Link","c":[["",[],[]],[{"c":"かんじ","t":"Str"}],["-漢字",""]]})";
constexpr std::string_view kRubyLinkOut =
    R"({"t":"Link","c":[["",[],[]],[{"t":"Str","c":"かんじ"}],["-漢字",""]]})";
constexpr std::string_view kPlainLink =
    R"({"t":"Link","c":[["",[],[]],[{"t":"Str","c":"pandoc"}],["https://pandoc.org",""]]})";

// Envelope members in pandoc's own order, which is not the order the program writes; the title
// holds the ruby link as well, so that metadata is shown to be rewritten too.
std::string document(std::string_view version) {
  std::string text = R"({"pandoc-api-version":[)";
  text.append(version).append(R"(],"meta":{"title":{"c":[)").append(kRubyLinkIn);
  text.append(R"(],"t":"MetaInlines"}},"blocks":[{"t":"Para","c":[)").append(kRubyLinkIn);
  text.append(R"(,{"t":"Space"},)").append(kPlainLink).append("]}]}");
  return text;
}

// The same document laid out over lines and indented (one line with a tab), with the given line
// break.
std::string indentedDocument(std::string_view version, std::string_view lineBreak) {
  std::string text = R"({
  "pandoc-api-version": [VERSION],
  "meta": {
    "title": {
      "c": [
	{ "t" : "Link", "c" : [ [ "", [ ], [ ] ], [ { "c" : "かんじ", "t" : "Str" } ], [ "-漢字", "" ] ] }
      ],
      "t": "MetaInlines"
    }
  },
  "blocks": [
    {
      "t": "Para",
      "c": [
        {"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "かんじ"}], ["-漢字", ""]]},
        {"t": "Space"},
        {"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "pandoc"}], ["https://pandoc.org", ""]]}
      ]
    }
  ]
}
)";
  text = replaceAll(text, "VERSION", version);
  return replaceAll(text, "\n", lineBreak);
}

// What the program writes for the document with its ruby link replaced by `ruby`.
std::string output(std::string_view ruby) {
  std::string text = R"({"blocks":[{"t":"Para","c":[)";
  text.append(ruby).append(R"(,{"t":"Space"},)").append(kPlainLink);
  text.append(R"(]}],"pandoc-api-version":[1,17,5,4],"meta":{"title":{"t":"MetaInlines","c":[)");
  text.append(ruby).append("]}}}");
  return text;
}

std::string rawHtml(std::string_view format) {
  return R"({"t":"RawInline","c":[")" + std::string(format) +
         R"(","<ruby>漢字<rp>(</rp><rt>かんじ</rt><rp>)</rp></ruby>"]})";
}
std::string rawLatex(std::string_view format) {
  return R"({"t":"RawInline","c":[")" + std::string(format) + R"(","\\ruby{漢字}{かんじ}"]})";
}
const std::string kAnnotation = R"({"t":"Str","c":"かんじ"})";

const std::string kDocument = document("1,17,5,4");

struct Case {
  std::string name;
  std::string argv0;
  std::vector<std::string> args;
  std::string input;
  std::optional<std::string> out;  // nullopt: nothing at all on standard output
  std::string firstErrorLine;      // without its CR LF; empty: standard error stays empty
  int status;
};

std::vector<Case> cases() {
  const std::string notEnough = "kestavorni: Error in $: not enough input";
  const std::string k = "kestavorni";
  // clang-format off
  return {
      // No format: read, checked and written anew, whatever the layout and version tail.
      {"NoFormat", k, {}, kDocument, output(kRubyLinkOut), "", 0},
      {"NoFormatIndented1_17", k, {}, indentedDocument("1, 17", "\n"), output(kRubyLinkOut), "", 0},
      {"NoFormat1_17_0", k, {}, document("1,17,0"), output(kRubyLinkOut), "", 0},
      {"NoFormatLongerVersion", k, {}, document("1,17,9,9,9"), output(kRubyLinkOut), "", 0},

      // The format decides the rewriting; only the first argument counts.
      {"Html", k, {"html"}, kDocument, output(rawHtml("html")), "", 0},
      {"HtmlThenLatexIgnored", k, {"html", "latex"}, kDocument, output(rawHtml("html")), "", 0},
      {"HtmlAnyCaseKeptAsGiven", k, {"HtMl"}, kDocument, output(rawHtml("HtMl")), "", 0},
      {"Latex", k, {"latex"}, kDocument, output(rawLatex("latex")), "", 0},
      {"LatexAnyCaseKeptAsGiven", k, {"LaTeX", "html"}, kDocument, output(rawLatex("LaTeX")), "", 0},
      {"EmptyFormatIsPresent", k, {""}, kDocument, output(kAnnotation), "", 0},
      {"FormatWithHyphenIsAFormat", k, {"-html"}, kDocument, output(kAnnotation), "", 0},
      {"Html5IsNotHtml", k, {"html5"}, kDocument, output(kAnnotation), "", 0},
      {"OtherFormat", k, {"plain"}, kDocument, output(kAnnotation), "", 0},

      // Layout of the input.
      {"CrLfBetweenTokens", k, {"latex"}, indentedDocument("1,17,5,4", "\r\n"), output(rawLatex("latex")), "", 0},
      {"TrailingWhitespace", k, {"html"}, kDocument + " \t\r\n\n", output(rawHtml("html")), "", 0},

      // Unreadable input.
      {"EmptyInput", k, {"html"}, "", std::nullopt, notEnough, 1},
      {"WhitespaceOnlyInput", k, {"html"}, " \t\r\n \n", std::nullopt, notEnough, 1},
      {"CutShort", k, {}, kDocument.substr(0, kDocument.size() - 1), std::nullopt, notEnough, 1},
      {"ArrayAsDocument", k, {"html"}, "[]", std::nullopt, "kestavorni: Error in $: mismatch", 1},
      {"TrailingGarbage", k, {"html"}, kDocument + " x", std::nullopt, "kestavorni: Error in $: endOfInput", 1},
      {"TwoDocuments", k, {}, kDocument + "\n" + kDocument, std::nullopt, "kestavorni: Error in $: endOfInput", 1},
      {"NewerApiVersion", k, {"html"}, document("1,22,2,1"), std::nullopt,
       "kestavorni: Error in $: Incompatible API versions: encoded with [1,22,2,1] but attempted to decode with [1,17,5,4].", 1},

      // The name in reports is the last part of argv[0], extension and case kept.
      {"NameAfterSlash", "/usr/local/bin/kestavorni", {}, "", std::nullopt, notEnough, 1},
      {"NameAfterBackslash", "C:\\Tools\\Kestavorni.EXE", {}, "", std::nullopt, "Kestavorni.EXE: Error in $: not enough input", 1},
      {"NameAfterLastOfMixedSeparators", "C:\\msys64/usr\\bin/kv.exe", {"html"}, "[]", std::nullopt, "kv.exe: Error in $: mismatch", 1},
      {"NameWithoutDirectory", "KV", {}, "", std::nullopt, "KV: Error in $: not enough input", 1},
      {"NameEmptyAfterTrailingSlash", "bin/", {}, "", std::nullopt, ": Error in $: not enough input", 1},
      {"NameDoesNotChangeTheOutput", "/usr/local/bin/kestavorni", {"html"}, kDocument, output(rawHtml("html")), "", 0},
      // The name is written back as the bytes the command line gave, UTF-8 or not.
      {"NameNotUtf8KeptAsBytes", "/opt/kest\xe4" "vorni", {}, "", std::nullopt, "kest\xe4" "vorni: Error in $: not enough input", 1},
      {"NameCutUtf8KeptAsBytes", "bin/\xe6\xbc", {"html"}, "[]", std::nullopt, "\xe6\xbc: Error in $: mismatch", 1},
  };
  // clang-format on
}

// Test names say enough; the default would print the whole case as bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Program : public testing::TestWithParam<Case> {};

TEST_P(Program, AnswersAsExpected) {
  const Case& c = GetParam();
  if (nameCannotBeGiven(c.argv0)) GTEST_SKIP() << "the launcher chooses argv[0]";
  Outcome outcome = runProgram(c.argv0, c.args, c.input);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, c.status);
  if (c.out) {
    EXPECT_EQ(outcome.out, *c.out);
  } else {
    EXPECT_EQ(outcome.out, "");
  }
  if (c.firstErrorLine.empty()) {
    EXPECT_EQ(outcome.err, "");
    return;
  }
  EXPECT_EQ(firstLine(outcome.err), asReported(c.firstErrorLine));
  // The report: the failure, a heading and the place it was raised, each ended by CR LF.
  auto lines = crlfLines(outcome.err);
  ASSERT_TRUE(lines) << "a line break on standard error is not CR LF: "
                     << testing::PrintToString(outcome.err);
  ASSERT_EQ(lines->size(), 3u) << outcome.err;
  EXPECT_NE((*lines)[1], "");
  EXPECT_TRUE(std::regex_match((*lines)[2], std::regex("  \\S+:[0-9]+"))) << (*lines)[2];
}

INSTANTIATE_TEST_SUITE_P(Table, Program, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// --- Large documents and stream failures -------------------------------------------------------

// A paragraph of `count` ruby links: about 70 bytes of input and of output each.
std::string manyRubyLinks(std::size_t count, std::string_view each) {
  std::string text = R"({"blocks":[{"t":"Para","c":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text.push_back(',');
    text.append(each);
  }
  text.append(R"(]}],"pandoc-api-version":[1,17,5,4],"meta":{}})");
  return text;
}

constexpr std::size_t kManyLinks = 80'000;  // over 5 MB either way: far beyond a pipe's buffer

TEST(ProgramStreams, LargeOutputArrivesWhole) {
  Outcome outcome = runProgram("kestavorni", {"html"}, manyRubyLinks(kManyLinks, kRubyLinkOut));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  std::string expected = manyRubyLinks(kManyLinks, rawHtml("html"));
  ASSERT_GT(expected.size(), std::size_t{5} << 20);
  EXPECT_TRUE(outcome.out == expected)
      << "output of " << outcome.out.size() << " bytes, expected " << expected.size();
}

TEST(ProgramStreams, ReaderGoingAwayEndsTheRunQuietly) {
  Streams streams;
  streams.stdoutLimit = 1;
  Outcome outcome =
      runProgramWith("kestavorni", {"html"}, manyRubyLinks(kManyLinks, kRubyLinkOut), streams);
  EXPECT_EQ(outcome.out, "{");
  EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

// A stream failure is reported on one CR LF line: "<program>: <what failed>: <reason>".
void expectStreamReport(const Outcome& outcome, const std::string& prefix) {
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  auto lines = crlfLines(outcome.err);
  ASSERT_TRUE(lines) << testing::PrintToString(outcome.err);
  ASSERT_EQ(lines->size(), 1u) << outcome.err;
  const std::string& line = lines->front();
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  EXPECT_GT(line.size(), prefix.size()) << "no reason given";
}

TEST(ProgramStreams, FullDeviceAsStandardOutput) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  Streams streams;
  streams.stdoutPath = "/dev/full";
  Outcome outcome = runProgramWith("/opt/kv/bin/kestavorni", {"html"}, kDocument, streams);
  expectStreamReport(outcome, asReported("kestavorni: cannot write standard output: "));
}

TEST(ProgramStreams, DirectoryAsStandardInput) {
  if (nameCannotBeGiven("C:\\kv\\Kestavorni.EXE")) GTEST_SKIP() << "the launcher chooses argv[0]";
  Streams streams;
  streams.stdinPath = KESTAVORNI_SOURCE_DIR;
  Outcome outcome = runProgramWith("C:\\kv\\Kestavorni.EXE", {"html"}, "", streams);
  expectStreamReport(outcome, "Kestavorni.EXE: cannot read standard input: ");
}

TEST(ProgramStreams, FileAsStandardInput) {
  Streams streams;
  streams.stdinPath = std::string(KESTAVORNI_SOURCE_DIR) + "/examples/ruby.json";
  Outcome outcome = runProgramWith("kestavorni", {}, "", streams);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  ASSERT_FALSE(outcome.out.empty());
  EXPECT_TRUE(outcome.out.starts_with(R"({"blocks":[{"t":"Header","c":[1,["japanese",[],[]],)"))
      << outcome.out.substr(0, 200);
  EXPECT_NE(outcome.out.back(), '\n');
}

// --- Streams as hosts hand them over ------------------------------------------------------------

// An empty file of its own, removed at the end.
class TempFile {
 public:
  TempFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestavorni-test-XXXXXX").string();
    Descriptor created(::mkstemp(pattern.data()));
    if (!created.open()) fail("mkstemp");
    path_ = pattern;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
};

TEST(HostStreams, OutputPastTheFileSizeLimitIsReported) {
  if (!kLauncher.empty()) GTEST_SKIP() << "a file-size limit is for the POSIX program";
  Streams streams;
  TempFile out;
  streams.stdoutPath = out.path();
  streams.fileSizeLimit = 1024;
  Outcome outcome =
      runProgramWith("kestavorni", {"html"}, manyRubyLinks(200, kRubyLinkOut), streams);
  EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "kestavorni: cannot write standard output: File too large\r\n");
  // What fitted stays written.
  const std::string expected = manyRubyLinks(200, rawHtml("html"));
  ASSERT_GT(expected.size(), 1024u);
  EXPECT_EQ(out.contents(), expected.substr(0, 1024));
}

TEST(HostStreams, ReportPastTheFileSizeLimitIsLeftOut) {
  if (!kLauncher.empty()) GTEST_SKIP() << "a file-size limit is for the POSIX program";
  Streams streams;
  TempFile err;
  streams.stderrPath = err.path();
  streams.fileSizeLimit = 0;
  Outcome outcome = runProgramWith("kestavorni", {"html"}, "", streams);
  EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(err.contents(), "");
}

TEST(HostStreams, NonBlockingOutputIsWaitedOn) {
  Streams streams;
  streams.stdoutNonBlocking = true;
  streams.drainLater = true;
  Outcome outcome =
      runProgramWith("kestavorni", {"html"}, manyRubyLinks(kManyLinks, kRubyLinkOut), streams);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const std::string expected = manyRubyLinks(kManyLinks, rawHtml("html"));
  EXPECT_TRUE(outcome.out == expected)
      << "output of " << outcome.out.size() << " bytes, expected " << expected.size();
}

// Where the writer of a non-blocking standard input pauses: before the first byte, inside the
// document, before its last byte.
class NonBlockingInput : public testing::TestWithParam<std::size_t> {};

TEST_P(NonBlockingInput, IsWaitedOn) {
  Streams streams;
  streams.stdinNonBlocking = true;
  streams.inputPauseAt = std::min(GetParam(), kDocument.size() - 1);
  Outcome outcome = runProgramWith("kestavorni", {"html"}, kDocument, streams);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, output(rawHtml("html")));
}

INSTANTIATE_TEST_SUITE_P(PauseAt, NonBlockingInput,
                         testing::Values(std::size_t{0}, std::size_t{100}, SIZE_MAX),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return info.param == 0     ? "BeforeTheFirstByte"
                                  : info.param == 100 ? "InsideTheDocument"
                                                      : "BeforeTheLastByte";
                         });

TEST(HostStreams, FullNonBlockingErrorPipeGetsTheWholeReport) {
  Streams streams;
  streams.stderrStartsFull = true;
  streams.drainLater = true;
  Outcome outcome = runProgramWith("kestavorni", {"html"}, "", streams);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  auto lines = crlfLines(outcome.err);
  ASSERT_TRUE(lines) << testing::PrintToString(outcome.err);
  ASSERT_EQ(lines->size(), 3u) << outcome.err;
  EXPECT_EQ(lines->front(), asReported("kestavorni: Error in $: not enough input"));
}

// A reader that closes its socket with data unread makes the kernel answer with a reset.
TEST(HostStreams, TcpReaderClosingEarlyEndsTheRunQuietly) {
  Streams streams;
  streams.stdoutIsTcp = true;
  streams.stdoutLimit = 1000;
  Outcome outcome =
      runProgramWith("kestavorni", {"html"}, manyRubyLinks(kManyLinks, kRubyLinkOut), streams);
  EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, manyRubyLinks(kManyLinks, rawHtml("html")).substr(0, 1000));
}

// --- The shipped example -----------------------------------------------------------------------

struct Reading {
  std::string base;
  std::string annotation;
};

// Every ruby link of examples/ruby.md, the one in the title last.
const std::vector<Reading> kExampleReadings = {
    {"漢字", "かんじ"}, {"東京", "とうきょう"}, {"平仮名", "ひらがな"},
    {"汉字", "hànzì"},  {"日本語", "にほんご"},
};

struct ExampleCase {
  std::string format;
  std::string (*inlineFor)(const Reading&);
};

void PrintTo(const ExampleCase& c, std::ostream* os) {
  *os << c.format;
}

class ShippedExample : public testing::TestWithParam<ExampleCase> {};

TEST_P(ShippedExample, RewritesEveryRubyLinkAndNothingElse) {
  const ExampleCase& c = GetParam();
  Streams streams;
  streams.stdinPath = std::string(KESTAVORNI_SOURCE_DIR) + "/examples/ruby.json";
  Outcome outcome = runProgramWith("kestavorni", {c.format}, "", streams);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::string& out = outcome.out;

  std::size_t meta = out.find(R"(],"meta":{"title":)");
  ASSERT_NE(meta, std::string::npos) << out;
  for (const Reading& reading : kExampleReadings) {
    SCOPED_TRACE(reading.base);
    std::string expected = c.inlineFor(reading);
    std::size_t at = out.find(expected);
    EXPECT_NE(at, std::string::npos) << "missing " << expected;
    EXPECT_EQ(out.find(expected, at + 1), std::string::npos) << "more than once: " << expected;
    // The title's reading belongs in the metadata, the others in the blocks.
    if (at != std::string::npos) {
      EXPECT_EQ(at > meta, reading.base == "日本語");
    }
  }
  EXPECT_NE(out.find(kPlainLink), std::string::npos) << "the ordinary link changed";
  // The link text "hàn zì" is three inlines, so that link is no ruby link and stays.
  EXPECT_NE(
      out.find(R"([{"t":"Str","c":"hàn"},{"t":"Space"},{"t":"Str","c":"zì"}],["-汉字",""]]})"),
      std::string::npos);
  for (const char* base : {"漢字", "東京", "平仮名", "日本語"})
    EXPECT_EQ(out.find(std::string(R"(["-)") + base), std::string::npos)
        << "a link to -" << base << " is left";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ShippedExample,
    testing::Values(ExampleCase{"html",
                                [](const Reading& r) {
                                  return R"({"t":"RawInline","c":["html","<ruby>)" + r.base +
                                         "<rp>(</rp><rt>" + r.annotation +
                                         R"(</rt><rp>)</rp></ruby>"]})";
                                }},
                    ExampleCase{"latex",
                                [](const Reading& r) {
                                  return R"({"t":"RawInline","c":["latex","\\ruby{)" + r.base +
                                         "}{" + r.annotation + R"(}"]})";
                                }},
                    ExampleCase{"plain",
                                [](const Reading& r) {
                                  return R"({"t":"Str","c":")" + r.annotation + R"("})";
                                }}),
    [](const testing::TestParamInfo<ExampleCase>& info) { return info.param.format; });

}  // namespace
