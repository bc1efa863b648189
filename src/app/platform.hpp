// The program's platform layer: command line, standard streams, exit, and a stack deep enough
// for the deepest document the reader accepts. One implementation per operating system.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace kestavorni::platform {

// The command line as UTF-8 words, the program's own name first; what cannot be decoded
// becomes U+FFFD.
std::vector<std::string> commandLineWords(int argc, char** argv);

// Binary standard streams; a closed pipe reported as a write failure rather than a signal.
void prepareStandardStreams();

class StandardInput final : public ByteSource {
 public:
  std::ptrdiff_t read(char* into, std::size_t capacity) override;
  std::string failureReason() const override { return reason_; }

 private:
  std::string reason_;
};

// When the reader has gone away the process ends at once with status 0: nothing is left to do.
class StandardOutput final : public ByteSink {
 public:
  bool write(const char* bytes, std::size_t size) override;
  std::string failureReason() const override { return reason_; }

 private:
  std::string reason_;
};

class StandardError final : public ByteSink {
 public:
  bool write(const char* bytes, std::size_t size) override;
};

// Runs `work` on a thread whose stack reserves `stackBytes`, and returns its result.
int runWithStack(std::size_t stackBytes, const std::function<int()>& work);

// Enough for the deepest nesting the JSON reader accepts, through every stage of the run.
inline constexpr std::size_t kWorkStackBytes = std::size_t{4} << 30;

}  // namespace kestavorni::platform
