/*
 * Supplies the command line, the standard streams and the deep stack through plain POSIX calls.
 * The stream classes retry a call that a signal interrupted; input and output keep the system's
 * error text for failureReason. prepareStandardStreams has to run before anything is written,
 * because write can report EPIPE only while SIGPIPE is ignored.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/platform.hpp"
#include "json/utf8.hpp"

namespace kestavorni::platform {

namespace {

// Valid UTF-8 stays as it is; every byte that starts no well-formed sequence becomes U+FFFD.
std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // A length of 0 marks a bad byte. That byte alone is replaced and the scan goes on at the next
    // one, so "a", 0xFF, "b" becomes "a", U+FFFD, "b".
    std::size_t length = *p < 0x80 ? 1 : wellFormedUtf8Length(p, left);
    if (length == 0) {
      appendUtf8(out, 0xFFFD);
      length = 1;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
    }
    p += length;
    left -= length;
  }
  return out;
}

std::string errorText(int error) {
  return std::strerror(error);
}

}  // namespace

std::vector<std::string> commandLineWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i)
    words.push_back(toValidUtf8(argv[i]));
  return words;
}

void prepareStandardStreams() {
  signal(SIGPIPE, SIG_IGN);
}

std::ptrdiff_t StandardInput::read(char* into, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, into, capacity);
    // A count of 0 is the end of input; a short count is passed on as it is.
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    reason_ = errorText(errno);
    return -1;
  }
}

bool StandardOutput::write(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = ::write(STDOUT_FILENO, bytes, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      // Ends the whole process, even from the work thread, without running destructors or exit
      // handlers.
      if (errno == EPIPE) _exit(0);
      reason_ = errorText(errno);
      return false;
    }
    // write may take only a part of the bytes, so the loop offers the rest again.
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool StandardError::write(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = ::write(STDERR_FILENO, bytes, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

int runWithStack(std::size_t stackBytes, const std::function<int()>& work) {
  struct Job {
    const std::function<int()>* work;
    int result;
  } job{&work, 0};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  auto body = [](void* argument) -> void* {
    auto* running = static_cast<Job*>(argument);
    running->result = (*running->work)();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, body, &job) != 0) {
    // No thread with that stack could be made: run here, on what the main thread has.
    pthread_attr_destroy(&attributes);
    return work();
  }
  pthread_attr_destroy(&attributes);
  // The thread uses job and work, which belong to this call, so it must have ended before the
  // function returns.
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace kestavorni::platform
