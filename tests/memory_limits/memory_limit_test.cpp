// The program under limits on address space and data, set before it starts: the stack it gets
// may be far smaller than it asks for, and memory may run out. Every run ends in an orderly
// way: the document with status 0, or one report with status 1 and nothing on standard output.
// AddressSanitizer cannot live with these limits (its shadow memory alone is terabytes), so
// the sanitized run leaves them out.
#include <iostream>
#include <map>
#include <memory>

#include "../limited_run.hpp"
#include "json/json_text.hpp"

namespace kestavorni {
namespace {

using testing::expectOrderly;
using testing::limitedCommand;
using testing::LimitInput;
using testing::runCommand;
using testing::ScratchDirectory;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class MemoryLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { runs_ = std::make_unique<testing::LimitRuns>(); }
  static void TearDownTestSuite() { runs_.reset(); }

  // Runs every input under `limits`; every nesting report of the one run names the same limit,
  // which is returned (none when every input was processed). With `processAll` every input
  // that can be accepted must be.
  static std::optional<std::size_t> runAll(const std::vector<std::string>& limits,
                                           const std::string& context, bool processAll = false) {
    std::optional<std::size_t> seen;
    ScratchDirectory run;
    for (const LimitInput& input : runs_->inputs) {
      auto refusal = expectOrderly(
          runCommand(limitedCommand(runs_->program, limits), input.path, run), input, context);
      if (input.name == "example" || (processAll && input.expected)) {
        EXPECT_FALSE(refusal.has_value()) << input.name << " under " << context;
      }
      if (refusal && refusal->nestingLimit) {
        if (seen) {
          EXPECT_EQ(*refusal->nestingLimit, *seen) << input.name << " " << context;
        }
        seen = refusal->nestingLimit;
      }
    }
    std::cout << context << ": nesting limit "
              << (seen ? std::to_string(*seen) : "above every deep input") << "\n";
    return seen;
  }

  static inline std::unique_ptr<testing::LimitRuns> runs_;
};

TEST_F(MemoryLimits, AddressSpace) {
  struct Case {
    std::string name;
    std::vector<std::string> limits;
    bool processAll = false;
  };
  // With no limit the whole stack asked for is had: every deep input that closes is processed.
  const Case cases[] = {
      {"512 MiB of address space", {"--as=" + std::to_string(512 * kMiB)}},
      {"1 GiB of address space", {"--as=" + std::to_string(1024 * kMiB)}},
      {"2 GiB of address space", {"--as=" + std::to_string(2048 * kMiB)}},
      {"3 GiB of address space", {"--as=" + std::to_string(3072 * kMiB)}},
      {"4 GiB of address space", {"--as=" + std::to_string(4096 * kMiB)}},
      {"no limit", {}, true},
  };
  std::optional<std::size_t> previous;
  for (const Case& c : cases) {
    std::optional<std::size_t> limit = runAll(c.limits, c.name, c.processAll);
    // More address space never lowers the nesting accepted.
    if (previous && limit) {
      EXPECT_GE(*limit, *previous) << c.name;
    }
    if (limit) previous = limit;
  }
  // Those that never close meet the reader's own limit there.
  EXPECT_EQ(previous, kMaxNesting);
}

TEST_F(MemoryLimits, Data) {
  // A thread's stack counts as data too.
  for (std::size_t bytes : {256 * kMiB, std::size_t{2'000'000} * 1024})
    runAll({"--data=" + std::to_string(bytes)}, std::to_string(bytes) + " bytes of data");
}

TEST_F(MemoryLimits, SmallMainStackAndLittleAddressSpace) {
  runAll({"--stack=262144", "--as=" + std::to_string(64 * kMiB)},
         "256 KiB of stack and 64 MiB of address space");
}

TEST_F(MemoryLimits, ADocumentLargerThanMemoryAllows) {
  // About 100 MB of paragraphs, each with a ruby link.
  std::string paragraph = R"({"t":"Para","c":[{"t":"Str","c":"Lorem"},{"t":"Space"},)" +
                          std::string(testing::kRubyLinkIn) + "]},";
  std::string blocks = "[" + testing::repeated(paragraph, 100'000'000 / paragraph.size());
  blocks.back() = ']';
  std::string path = runs_->scratch.file("large.json");
  testing::writeFile(path, testing::documentIn(blocks));
  blocks.clear();
  ScratchDirectory run;
  for (std::string limit :
       {"--as=" + std::to_string(128 * kMiB), "--data=" + std::to_string(128 * kMiB)}) {
    testing::ProcessOutcome outcome =
        runCommand(limitedCommand(runs_->program, {limit}), path, run);
    EXPECT_EQ(outcome.signal, 0) << limit;
    EXPECT_EQ(outcome.status, 1) << limit;
    EXPECT_EQ(outcome.out.size(), 0u) << limit;
    EXPECT_EQ(outcome.err, "kestavorni: not enough memory to read the document\r\n") << limit;
  }
}

}  // namespace
}  // namespace kestavorni
