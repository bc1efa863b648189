// The loops that move bytes through the standard streams, kept apart from the system calls they
// make, so that tests can stand in for the system: a stream that is not ready yet, a pipe that
// hands a message over in parts, a write that takes nothing. Both platform layers use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestavorni::platform {

// A read: `count` bytes, 0 at the end of the stream; -1 when it failed, with `error`.
template <typename Error>
struct ReadResult {
  std::ptrdiff_t count = 0;
  Error error{};
};

enum class WriteEnd {
  kWritten,     // every byte
  kReaderGone,  // the other end has been closed; `error` says how that showed
  kNoProgress,  // the system took none of the bytes, with nothing to wait for
  kFailed,      // `error` says why
};

template <typename Error>
struct WriteResult {
  WriteEnd end = WriteEnd::kWritten;
  Error error{};
};

// --- POSIX descriptors ----------------------------------------------------------------------

// read(), write() and poll() on one descriptor; a failed call gives count -1 and errno.
class DescriptorCalls {
 public:
  virtual ~DescriptorCalls() = default;
  virtual ReadResult<int> read(char* into, std::size_t capacity) = 0;
  virtual ReadResult<int> write(const char* bytes, std::size_t size) = 0;
  // Blocks until the descriptor is ready to read (or write): 0, or errno of the wait.
  virtual int waitUntilReadable() = 0;
  virtual int waitUntilWritable() = 0;
};

// One read that gives bytes, the end or a failure; interrupted calls are made again, and a
// descriptor in non-blocking mode is waited on until it has something.
ReadResult<int> readDescriptor(DescriptorCalls& calls, char* into, std::size_t capacity);

// Writes all of it, waiting whenever a descriptor in non-blocking mode is full. A broken pipe
// and a connection reset by the reader both mean the reader has gone.
WriteResult<int> writeDescriptor(DescriptorCalls& calls, const char* bytes, std::size_t size);

// --- Windows handles ------------------------------------------------------------------------

// The Windows error numbers the handle loops tell apart (the system's values).
namespace windows_error {
inline constexpr std::uint32_t kHandleEof = 38;          // ERROR_HANDLE_EOF
inline constexpr std::uint32_t kBrokenPipe = 109;        // ERROR_BROKEN_PIPE
inline constexpr std::uint32_t kNoData = 232;            // ERROR_NO_DATA
inline constexpr std::uint32_t kPipeNotConnected = 233;  // ERROR_PIPE_NOT_CONNECTED
inline constexpr std::uint32_t kMoreData = 234;          // ERROR_MORE_DATA
}  // namespace windows_error

// ReadFile, WriteFile and what the loops ask about the handle. A failed call returns false and
// sets `error` to GetLastError(); `count` is set either way.
class HandleCalls {
 public:
  virtual ~HandleCalls() = default;
  virtual bool readFile(char* into, std::uint32_t capacity, std::uint32_t& count,
                        std::uint32_t& error) = 0;
  virtual bool writeFile(const char* bytes, std::uint32_t size, std::uint32_t& count,
                         std::uint32_t& error) = 0;
  virtual bool isPipe() = 0;         // GetFileType says FILE_TYPE_PIPE
  virtual bool pipeConnected() = 0;  // PeekNamedPipe succeeds: the other end is still open
  virtual bool pipeNoWait() = 0;     // the handle is in PIPE_NOWAIT mode
  virtual void pause() = 0;          // a moment's sleep before a non-waiting pipe is tried again
};

// ReadFile and WriteFile take a DWORD count.
inline constexpr std::size_t kMaxHandleTransfer = std::size_t{1} << 30;

// One read that gives bytes, the end or a failure. Part of a longer message is bytes like any
// other; on a pipe only a closed other end is the end, not a successful read of nothing (an
// empty write of the other end); a non-waiting pipe with nothing in it yet is tried again.
ReadResult<std::uint32_t> readHandle(HandleCalls& calls, char* into, std::size_t capacity);

// Writes all of it. A non-waiting pipe that takes nothing is tried again after a pause, offered
// less each time, since a message pipe refuses a whole message that does not fit in what is
// free; once it takes something, it is offered more again.
WriteResult<std::uint32_t> writeHandle(HandleCalls& calls, const char* bytes, std::size_t size);

// WriteConsoleW on one console: `written` is how many UTF-16 units it took.
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  virtual bool writeConsole(const char16_t* text, std::uint32_t size, std::uint32_t& written) = 0;
};

// UTF-16 for UTF-8 text; every byte that starts no well-formed sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);

// UTF-16 units handed to the console at a time: older consoles fail on long writes.
inline constexpr std::size_t kConsolePiece = 8192;

// Writes the text as UTF-16, in pieces that never part a surrogate pair; false when the console
// failed or took nothing.
bool writeConsoleText(ConsoleCalls& calls, std::string_view utf8);

}  // namespace kestavorni::platform
