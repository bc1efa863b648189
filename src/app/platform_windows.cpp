#include <windows.h>
// shellapi.h needs what windows.h defines.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string_view>

#include "app/platform.hpp"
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

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

bool readerHasGone(DWORD error) {
  // ERROR_PIPE_NOT_CONNECTED is what Wine reports when the reading end has been closed.
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

// Writes everything, or returns the error that stopped it (0 when all was written).
DWORD writeAll(DWORD which, const char* bytes, std::size_t size) {
  HANDLE handle = GetStdHandle(which);
  while (size > 0) {
    DWORD done = 0;
    DWORD chunk = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!WriteFile(handle, bytes, chunk, &done, nullptr)) return GetLastError();
    if (done == 0) return ERROR_WRITE_FAULT;  // no progress: better a report than a loop
    bytes += done;
    size -= done;
  }
  return 0;
}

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
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  DWORD chunk = static_cast<DWORD>(capacity < kMaxTransfer ? capacity : kMaxTransfer);
  if (ReadFile(handle, into, chunk, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
  DWORD error = GetLastError();
  // A pipe whose writer has closed its end reports that as an error: it is the end of input.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  reason_ = errorText(error);
  return -1;
}

bool StandardOutput::write(const char* bytes, std::size_t size) {
  DWORD error = writeAll(STD_OUTPUT_HANDLE, bytes, size);
  if (error == 0) return true;
  if (readerHasGone(error)) ExitProcess(0);
  reason_ = errorText(error);
  return false;
}

bool StandardError::write(const char* bytes, std::size_t size) {
  return writeAll(STD_ERROR_HANDLE, bytes, size) == 0;
}

int runWithStack(std::size_t stackBytes, const std::function<int()>& work) {
  struct Job {
    const std::function<int()>* work;
    int result;
  } job{&work, 0};
  auto body = [](void* argument) -> DWORD {
    auto* running = static_cast<Job*>(argument);
    running->result = (*running->work)();
    return 0;
  };
  // CreateThread rather than _beginthreadex, whose stack size is 32 bits wide. Only address
  // space is reserved; pages are committed as the stack grows into them.
  HANDLE thread =
      CreateThread(nullptr, stackBytes, body, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    // No thread with that stack could be made: run here, on what the main thread has.
    return work();
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.result;
}

}  // namespace kestavorni::platform
