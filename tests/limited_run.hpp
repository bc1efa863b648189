// The built program started as a process under resource limits set before it starts (prlimit),
// its standard streams in files, and the inputs that press on stack and memory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json_test_support.hpp"

extern char** environ;

namespace kestavorni::testing {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A fresh directory that everyone may read, removed with everything in it at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestavorni-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

struct ProcessOutcome {
  int status = -1;  // the exit status; -1 when a signal ended the program
  int signal = 0;   // the signal that ended it, 0 if none
  std::string out;
  std::string err;
};

// Runs `command` with standard input from `inputPath` and standard output and error in files
// of `scratch`.
inline ProcessOutcome runCommand(const std::vector<std::string>& command,
                                 const std::string& inputPath, const ScratchDirectory& scratch) {
  const std::string outPath = scratch.file("stdout"), errPath = scratch.file("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // LeakSanitizer looks for leaks at exit from a thread of its own, which a thread limit
  // forbids; the sanitized program would then fail for its checker's sake.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with("ASAN_OPTIONS=")) environment.push_back(*entry);
  environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp, argv;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = command;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), command[0]);
  int status;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  ProcessOutcome outcome;
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = readFile(outPath);
  outcome.err = readFile(errPath);
  return outcome;
}

// A copy of the built program in `scratch`, where a user without privileges may run it.
inline std::string programCopy(const ScratchDirectory& scratch) {
  std::string copy = scratch.file("kestavorni");
  std::filesystem::copy_file(KESTAVORNI_EXECUTABLE, copy,
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), 0755);
  return copy;
}

// "kestavorni html" under the prlimit options given (such as "--as=536870912"); as the user
// nobody when `unprivileged` and the test runs as root, since a thread limit does not bind root.
inline std::vector<std::string> limitedCommand(const std::string& program,
                                               const std::vector<std::string>& limits,
                                               bool unprivileged = false) {
  std::vector<std::string> command;
  if (unprivileged && ::geteuid() == 0)
    command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  command.push_back("prlimit");
  command.insert(command.end(), limits.begin(), limits.end());
  command.push_back("--");
  command.push_back(program);
  command.push_back("html");
  return command;
}

// --- Inputs -------------------------------------------------------------------------------

// How deep the arrays and objects of a JSON text go.
inline std::size_t depthOf(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

inline constexpr std::string_view kRubyLinkIn =
    R"({"t":"Link","c":[["",[],[]],[{"t":"Str","c":"a"}],["-b",""]]})";
inline constexpr std::string_view kRubyOut =
    R"({"t":"RawInline","c":["html","<ruby>b<rp>(</rp><rt>a</rt><rp>)</rp></ruby>"]})";

struct LimitInput {
  std::string name;
  std::string path;
  std::optional<std::string> expected;  // the document written, when it may be accepted at all
  std::size_t levels;                   // how deep its arrays and objects go
};

// The deep inputs and the shipped example, written into `scratch`.
inline std::vector<LimitInput> limitInputs(const ScratchDirectory& scratch) {
  std::vector<LimitInput> inputs;
  auto add = [&](std::string name, const std::string& text, std::optional<std::string> expected) {
    std::string path = scratch.file(name);
    writeFile(path, text);
    inputs.push_back(LimitInput{std::move(name), path, std::move(expected), depthOf(text)});
  };
  {
    const std::size_t depth = 100000;
    std::string open = repeated(R"({"t":"Emph","c":[)", depth), close = repeated("]}", depth);
    add("emph-100000",
        documentIn(R"([{"t":"Para","c":[)" + open + std::string(kRubyLinkIn) + close + "]}]"),
        documentOut(R"([{"t":"Para","c":[)" + open + std::string(kRubyOut) + close + "]}]"));
  }
  {
    const std::size_t depth = 100000;
    std::string meta = R"({"deep":)" + repeated(R"({"t":"MetaList","c":[)", depth) +
                       R"({"t":"MetaBool","c":true})" + repeated("]}", depth) + "}";
    add("metalist-100000", documentIn("[]", meta), documentOut("[]", meta));
  }
  {
    const std::size_t depth = 30000;
    std::string open =
        repeated(R"({"t":"Para","c":[{"t":"Note","c":[{"t":"BlockQuote","c":[)", depth);
    std::string close = repeated("]}]}]}", depth);
    add("blockquote-30000",
        documentIn("[" + open + R"({"t":"Plain","c":[)" + std::string(kRubyLinkIn) + "]}" + close +
                   "]"),
        documentOut("[" + open + R"({"t":"Plain","c":[)" + std::string(kRubyOut) + "]}" + close +
                    "]"));
  }
  add("open-arrays", std::string(10'000'000, '['), std::nullopt);
  add("open-elements",
      R"({"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[{"t":"Para","c":[)" +
          repeated(R"({"t":"Emph","c":[)", 2'000'000),
      std::nullopt);
  return inputs;
}

inline const std::string& exampleText() {
  static const std::string text =
      readFile(std::string(KESTAVORNI_SOURCE_DIR) + "/examples/ruby.json");
  return text;
}

// What a suite of limited runs starts from: a copy of the program that every user may run, the
// deep inputs, and the shipped example with what the program makes of it without limits.
struct LimitRuns {
  ScratchDirectory scratch;
  std::string program = programCopy(scratch);
  std::vector<LimitInput> inputs = limitInputs(scratch);

  LimitRuns() {
    std::string example = scratch.file("example.json");
    writeFile(example, exampleText());
    ScratchDirectory run;
    ProcessOutcome reference = runCommand({program, "html"}, example, run);
    if (reference.status != 0) {
      ADD_FAILURE() << "the example fails without limits: " << reference.err;
      return;
    }
    inputs.push_back(LimitInput{"example", example, reference.out, depthOf(exampleText())});
  }
};

// --- Judging ------------------------------------------------------------------------------

// Takes a run of decimal digits off the front of `text`; none when it does not begin with one.
inline std::optional<std::size_t> takeNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  if (digits == 0) return std::nullopt;
  std::size_t value = std::stoull(std::string(text.substr(0, digits)));
  text.remove_prefix(digits);
  return value;
}

// The limit named by a report of nesting too deep, the whole of `report`; none for any other.
inline std::optional<std::size_t> nestingReportLimit(std::string_view report) {
  auto take = [&](std::string_view part) {
    if (!report.starts_with(part)) return false;
    report.remove_prefix(part.size());
    return true;
  };
  if (!take("kestavorni: Error in $: Failed reading: nesting deeper than ")) return std::nullopt;
  std::optional<std::size_t> limit = takeNumber(report);
  if (!limit || !take(" levels\r\nRaised in kestavorni at:\r\n  src/json/json_reader.hpp:") ||
      !takeNumber(report) || report != "\r\n")
    return std::nullopt;
  return limit;
}

// What the program said when it did not write the document.
struct Refusal {
  std::optional<std::size_t> nestingLimit;  // the limit of a nesting report
  bool outOfMemory = false;
};

// Checks that the run ended in one of the two orderly ways: the expected document and status 0,
// or status 1, nothing on standard output and one report, either of nesting deeper than a
// limit the input passes or of memory that ran out. Returns what the report said.
inline std::optional<Refusal> expectOrderly(const ProcessOutcome& run, const LimitInput& input,
                                            const std::string& context) {
  const std::string where = input.name + " " + context;
  EXPECT_EQ(run.signal, 0) << where
                           << ": ended by a signal; standard error: " << run.err.substr(0, 300);
  if (run.status == 0) {
    EXPECT_TRUE(input.expected.has_value()) << where << ": accepted";
    if (input.expected) {
      EXPECT_EQ(run.out.size(), input.expected->size()) << where;
      EXPECT_TRUE(run.out == *input.expected) << where << ": other output";
    }
    EXPECT_EQ(run.err, "") << where;
    return std::nullopt;
  }
  EXPECT_EQ(run.status, 1) << where << ": " << run.err.substr(0, 300);
  EXPECT_EQ(run.out.size(), 0u) << where << ": output with a failure";
  Refusal refusal;
  if (auto limit = nestingReportLimit(run.err)) {
    refusal.nestingLimit = limit;
    EXPECT_LT(*limit, input.levels) << where << ": refused within the limit";
  } else {
    refusal.outOfMemory = run.err == "kestavorni: not enough memory to read the document\r\n" ||
                          run.err == "kestavorni: not enough memory to rewrite the document\r\n" ||
                          run.err == "kestavorni: not enough memory to write the document\r\n";
    EXPECT_TRUE(refusal.outOfMemory) << where << ": report " << run.err.substr(0, 300);
  }
  return refusal;
}

}  // namespace kestavorni::testing
