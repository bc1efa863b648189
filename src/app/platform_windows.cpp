#include <windows.h>
// shellapi.h needs what windows.h defines.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string_view>

#include "app/platform.hpp"
#include "app/stream_loops.hpp"
#include "json/utf8.hpp"

namespace kestavorni::platform {

namespace {

// Our own conversion rather than WideCharToMultiByte, so that a lone surrogate is sure to
// become U+FFFD on every Windows version.
std::string toUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      char32_t next = static_cast<char16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

// The system's text for the error, without the line break and full stop it ends with.
std::string errorText(DWORD error) {
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) text = toUtf8(std::wstring_view(message, length));
  if (message != nullptr) LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "Windows error " + std::to_string(error);
  return text;
}

static_assert(windows_error::kHandleEof == ERROR_HANDLE_EOF);
static_assert(windows_error::kBrokenPipe == ERROR_BROKEN_PIPE);
static_assert(windows_error::kNoData == ERROR_NO_DATA);
static_assert(windows_error::kPipeNotConnected == ERROR_PIPE_NOT_CONNECTED);
static_assert(windows_error::kMoreData == ERROR_MORE_DATA);
static_assert(sizeof(wchar_t) == sizeof(char16_t));

class StandardHandle final : public HandleCalls {
 public:
  explicit StandardHandle(HANDLE handle) : handle_(handle) {}
  bool readFile(char* into, std::uint32_t capacity, std::uint32_t& count,
                std::uint32_t& error) override {
    DWORD got = 0;
    BOOL ok = ReadFile(handle_, into, capacity, &got, nullptr);
    count = got;
    error = ok ? 0 : GetLastError();
    return ok;
  }
  bool writeFile(const char* bytes, std::uint32_t size, std::uint32_t& count,
                 std::uint32_t& error) override {
    DWORD done = 0;
    BOOL ok = WriteFile(handle_, bytes, size, &done, nullptr);
    count = done;
    error = ok ? 0 : GetLastError();
    return ok;
  }
  bool isPipe() override { return GetFileType(handle_) == FILE_TYPE_PIPE; }
  bool pipeConnected() override {
    DWORD available = 0;
    return PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr);
  }
  bool pipeNoWait() override {
    if (!isPipe()) return false;
    // The mode cannot be asked through a write-only handle without the right to read its
    // attributes. A waiting pipe never takes nothing, so a pipe that does is taken not to wait.
    DWORD state = 0;
    if (!GetNamedPipeHandleState(handle_, &state, nullptr, nullptr, nullptr, nullptr, 0))
      return true;
    return (state & PIPE_NOWAIT) != 0;
  }
  void pause() override { Sleep(1); }

 private:
  HANDLE handle_;
};

class Console final : public ConsoleCalls {
 public:
  explicit Console(HANDLE handle) : handle_(handle) {}
  bool writeConsole(const char16_t* text, std::uint32_t size, std::uint32_t& written) override {
    DWORD done = 0;
    BOOL ok = WriteConsoleW(handle_, reinterpret_cast<const wchar_t*>(text), size, &done, nullptr);
    written = done;
    return ok;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::vector<std::string> commandLineWords(int argc, char** argv) {
  // argv holds the command line in the ANSI code page, which cannot carry every character:
  // the wide command line is the one the parent actually passed.
  std::vector<std::string> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i)
      words.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return words;
  }
  for (int i = 0; i < argc; ++i) {
    std::string word;
    for (const char* c = argv[i]; *c != '\0'; ++c)
      appendUtf8(word, static_cast<unsigned char>(*c) < 0x80 ? static_cast<char32_t>(*c) : 0xFFFD);
    words.push_back(std::move(word));
  }
  return words;
}

void prepareStandardStreams() {
  // The streams are read and written with ReadFile and WriteFile, which never translate line
  // ends; the C runtime's descriptors are made binary too, so nothing that goes through them
  // gets a CR added.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::ptrdiff_t StandardInput::read(char* into, std::size_t capacity) {
  StandardHandle in(GetStdHandle(STD_INPUT_HANDLE));
  ReadResult<std::uint32_t> got = readHandle(in, into, capacity);
  if (got.count < 0) reason_ = errorText(got.error);
  return got.count;
}

bool StandardOutput::write(const char* bytes, std::size_t size) {
  StandardHandle out(GetStdHandle(STD_OUTPUT_HANDLE));
  WriteResult<std::uint32_t> done = writeHandle(out, bytes, size);
  switch (done.end) {
    case WriteEnd::kWritten:
      return true;
    case WriteEnd::kReaderGone:
      ExitProcess(0);
    case WriteEnd::kNoProgress:
      reason_ = errorText(ERROR_WRITE_FAULT);
      return false;
    case WriteEnd::kFailed:
      break;
  }
  reason_ = errorText(done.error);
  return false;
}

bool StandardError::write(const char* bytes, std::size_t size) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  // A console shows UTF-8 bytes in its own code page: give it the text as UTF-16 instead. Each
  // report is written whole, so no character is parted between two writes.
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    Console console(handle);
    return writeConsoleText(console, std::string_view(bytes, size));
  }
  StandardHandle errors(handle);
  return writeHandle(errors, bytes, size).end == WriteEnd::kWritten;
}

}  // namespace kestavorni::platform
