// The program when no thread can be made (a limit of one process for its user, started before
// it): the work runs on the main thread's stack, and the nesting it accepts fits that stack,
// small as it may be.
#include <cstdlib>

#include <memory>

#include "limited_run.hpp"

namespace kestavorni {
namespace {

using testing::expectOrderly;
using testing::limitedCommand;
using testing::LimitInput;
using testing::runCommand;
using testing::ScratchDirectory;

class ThreadLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { runs_ = std::make_unique<testing::LimitRuns>(); }
  static void TearDownTestSuite() { runs_.reset(); }
  void SetUp() override {
    // A launcher runs another program, such as the Windows one under Wine; the limits here are
    // Linux's and the program theirs.
    const char* launcher = std::getenv("KESTAVORNI_TEST_LAUNCHER");
    if (launcher != nullptr && *launcher != '\0') GTEST_SKIP() << "runs only the Linux program";
  }

  static inline std::unique_ptr<testing::LimitRuns> runs_;
};

TEST_F(ThreadLimit, DeepInputsOnTheMainThreadsStack) {
  struct Case {
    std::string name;
    std::vector<std::string> limits;
  };
  const Case cases[] = {
      {"no thread", {"--nproc=1"}},
      {"no thread, 256 KiB of stack", {"--nproc=1", "--stack=262144"}},
      {"no thread, 64 KiB of stack", {"--nproc=1", "--stack=65536"}},
  };
  for (const Case& c : cases) {
    ScratchDirectory run;
    for (const LimitInput& input : runs_->inputs) {
      auto refusal =
          expectOrderly(runCommand(limitedCommand(runs_->program, c.limits, true), input.path, run),
                        input, c.name);
      if (input.name == "example" && c.name == "no thread") {
        EXPECT_FALSE(refusal.has_value()) << "the example needs far less than the main stack";
      }
      if (refusal) {
        EXPECT_TRUE(refusal->nestingLimit.has_value()) << input.name << " " << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace kestavorni
