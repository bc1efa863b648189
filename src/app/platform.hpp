// The program's platform layer: command line, standard streams and exit. One implementation
// per operating system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace kestavorni::platform {

// The command line as words, the program's own name first. The arguments are UTF-8, with U+FFFD
// for what cannot be decoded. The name is only ever written back out, in reports: on POSIX it
// stays the bytes the command line gave; on Windows it is the UTF-16 name as UTF-8.
std::vector<std::string> commandLineWords(int argc, char** argv);

// Binary standard streams; a closed pipe, and on POSIX the file-size limit, reported as a write
// failure rather than a signal.
void prepareStandardStreams();

// The standard streams as the host hands them over: a stream in non-blocking mode is waited on
// (its mode is left alone: another process may share it), and a write that takes nothing is a
// failure rather than a loop. On Windows a message pipe's long message is read in parts and
// stderr that is a console gets the report as UTF-16.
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

}  // namespace kestavorni::platform
