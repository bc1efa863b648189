#include "app/stream_loops.hpp"

#include <algorithm>
#include <cerrno>

#include "json/utf8.hpp"

namespace kestavorni::platform {

namespace {

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

ReadResult<int> readDescriptor(DescriptorCalls& calls, char* into, std::size_t capacity) {
  for (;;) {
    ReadResult<int> got = calls.read(into, capacity);
    if (got.count >= 0) return got;
    if (got.error == EINTR) continue;
    // Another process shares the open file and chose non-blocking mode: wait rather than
    // change the mode under it.
    if (!wouldBlock(got.error)) return got;
    if (int error = calls.waitUntilReadable(); error != 0) return {-1, error};
  }
}

WriteResult<int> writeDescriptor(DescriptorCalls& calls, const char* bytes, std::size_t size) {
  while (size > 0) {
    ReadResult<int> done = calls.write(bytes, size);
    if (done.count > 0) {
      bytes += done.count;
      size -= static_cast<std::size_t>(done.count);
      continue;
    }
    // Nothing taken and no error: trying again would only spin.
    if (done.count == 0) return {WriteEnd::kNoProgress, 0};
    if (done.error == EINTR) continue;
    if (wouldBlock(done.error)) {
      if (int error = calls.waitUntilWritable(); error != 0) return {WriteEnd::kFailed, error};
      continue;
    }
    // A socket whose reader closed it with data unread answers with a reset, not a broken pipe.
    if (done.error == EPIPE || done.error == ECONNRESET) return {WriteEnd::kReaderGone, done.error};
    return {WriteEnd::kFailed, done.error};
  }
  return {WriteEnd::kWritten, 0};
}

ReadResult<std::uint32_t> readHandle(HandleCalls& calls, char* into, std::size_t capacity) {
  const auto chunk = static_cast<std::uint32_t>(std::min(capacity, kMaxHandleTransfer));
  for (;;) {
    std::uint32_t count = 0;
    std::uint32_t error = 0;
    if (calls.readFile(into, chunk, count, error)) {
      if (count > 0 || !calls.isPipe()) return {static_cast<std::ptrdiff_t>(count), 0};
      // Nothing from a pipe: the other end wrote nothing, unless it has been closed (Wine ends a
      // pipe of the host this way).
      if (!calls.pipeConnected()) return {0, 0};
      calls.pause();
      continue;
    }
    switch (error) {
      case windows_error::kMoreData:
        // The buffer is full and the message goes on: the rest comes with the next reads.
        return {static_cast<std::ptrdiff_t>(count), 0};
      case windows_error::kBrokenPipe:
      case windows_error::kHandleEof:
        return {0, 0};
      case windows_error::kNoData:
        if (!calls.isPipe()) break;
        // A non-waiting pipe that is empty for now.
        if (!calls.pipeConnected()) return {0, 0};
        calls.pause();
        continue;
      default:
        break;
    }
    return {-1, error};
  }
}

WriteResult<std::uint32_t> writeHandle(HandleCalls& calls, const char* bytes, std::size_t size) {
  std::size_t limit = kMaxHandleTransfer;
  while (size > 0) {
    const auto chunk = static_cast<std::uint32_t>(std::min(size, limit));
    std::uint32_t count = 0;
    std::uint32_t error = 0;
    if (!calls.writeFile(bytes, chunk, count, error)) {
      // Wine says ERROR_PIPE_NOT_CONNECTED where Windows says ERROR_NO_DATA or ERROR_BROKEN_PIPE.
      if (error == windows_error::kNoData || error == windows_error::kBrokenPipe ||
          error == windows_error::kPipeNotConnected)
        return {WriteEnd::kReaderGone, error};
      return {WriteEnd::kFailed, error};
    }
    if (count == 0) {
      if (!calls.pipeNoWait()) return {WriteEnd::kNoProgress, 0};
      limit = std::max<std::size_t>(chunk / 2, 1);
      calls.pause();
      continue;
    }
    bytes += count;
    size -= std::min<std::size_t>(count, size);
    // Room again: offer more, so that one full moment does not leave every later write small.
    limit = std::min(limit * 2, kMaxHandleTransfer);
  }
  return {WriteEnd::kWritten, 0};
}

std::u16string utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp = takeValidCodePoint(utf8);
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool writeConsoleText(ConsoleCalls& calls, std::string_view utf8) {
  const std::u16string text = utf16FromUtf8(utf8);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t piece = std::min(text.size() - at, kConsolePiece);
    if (piece > 1 && at + piece < text.size() && isHighSurrogate(text[at + piece - 1])) --piece;
    std::uint32_t written = 0;
    if (!calls.writeConsole(text.data() + at, static_cast<std::uint32_t>(piece), written))
      return false;
    if (written == 0) return false;
    at += std::min<std::size_t>(written, piece);
  }
  return true;
}

}  // namespace kestavorni::platform
