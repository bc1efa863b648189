#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/platform.hpp"
#include "app/stream_loops.hpp"
#include "json/utf8.hpp"

namespace kestavorni::platform {

namespace {

// Valid UTF-8 stays as it is; every byte that starts no well-formed sequence becomes U+FFFD.
std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty())
    appendUtf8(out, takeValidCodePoint(bytes));
  return out;
}

std::string errorText(int error) {
  return std::strerror(error);
}

// No error number says this, so the wording is ours, in the manner of the system's.
constexpr const char* kNoProgressReason = "Write accepted none of the bytes";

class Descriptor final : public DescriptorCalls {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ReadResult<int> read(char* into, std::size_t capacity) override {
    ssize_t got = ::read(fd_, into, capacity);
    return {got, got < 0 ? errno : 0};
  }
  ReadResult<int> write(const char* bytes, std::size_t size) override {
    ssize_t done = ::write(fd_, bytes, size);
    return {done, done < 0 ? errno : 0};
  }
  int waitUntilReadable() override { return waitFor(POLLIN); }
  int waitUntilWritable() override { return waitFor(POLLOUT); }

 private:
  // Any answer will do, a hang-up or an error included: the next call shows what it was.
  int waitFor(short events) {
    pollfd watched{fd_, events, 0};
    while (::poll(&watched, 1, -1) < 0)
      if (errno != EINTR) return errno;
    return 0;
  }

  int fd_;
};

}  // namespace

std::vector<std::string> commandLineWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i)
    words.push_back(i == 0 ? std::string(argv[0]) : toValidUtf8(argv[i]));
  return words;
}

void prepareStandardStreams() {
  signal(SIGPIPE, SIG_IGN);
  // Output past the file-size limit then fails with EFBIG and is reported.
  signal(SIGXFSZ, SIG_IGN);
}

std::ptrdiff_t StandardInput::read(char* into, std::size_t capacity) {
  Descriptor in(STDIN_FILENO);
  ReadResult<int> got = readDescriptor(in, into, capacity);
  if (got.count < 0) reason_ = errorText(got.error);
  return got.count;
}

bool StandardOutput::write(const char* bytes, std::size_t size) {
  Descriptor out(STDOUT_FILENO);
  WriteResult<int> done = writeDescriptor(out, bytes, size);
  switch (done.end) {
    case WriteEnd::kWritten:
      return true;
    case WriteEnd::kReaderGone:
      _exit(0);
    case WriteEnd::kNoProgress:
      reason_ = kNoProgressReason;
      return false;
    case WriteEnd::kFailed:
      break;
  }
  reason_ = errorText(done.error);
  return false;
}

bool StandardError::write(const char* bytes, std::size_t size) {
  Descriptor errors(STDERR_FILENO);
  return writeDescriptor(errors, bytes, size).end == WriteEnd::kWritten;
}

}  // namespace kestavorni::platform
