// Starts a program with a Windows pipe of a chosen kind as one of its standard streams, as some
// hosts do, and passes on its exit status. Its own standard input is the input to hand over;
// the program's output and report reach the host's standard output and error.
//
//   pipe_host MODE PROGRAM [ARG...]
//
// MODE is one of
//   message         standard input: a message pipe carrying the input as one message
//   empty-messages  the same, with an empty message before and after it
//   empty-writes    standard input: a byte pipe, the input in two halves, with empty writes
//                   before, between and after them
//   nowait-in       standard input: a non-waiting pipe, empty at first, then given the input
//                   in two halves with a pause before each
//   nowait-out      standard output: a small non-waiting pipe that is read only after a pause
//
// Exit status 125 when the host itself failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kPauseMs = 200;
constexpr int kHostFailed = 125;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pipe_host: %s failed (error %lu)\n", what, GetLastError());
  std::exit(kHostFailed);
}

// One word of a command line as the C runtime's parser splits it back.
void appendQuoted(std::string& line, const std::string& word) {
  line.push_back('"');
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, '\\');
  line.push_back('"');
}

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    fail("DuplicateHandle");
  return copy;
}

std::string readAll(HANDLE from) {
  std::string text;
  char buffer[1 << 16];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

void writeAll(HANDLE to, const char* bytes, std::size_t size) {
  DWORD done = 0;
  // The program may stop reading early; what it makes of that is the result.
  WriteFile(to, bytes, static_cast<DWORD>(size), &done, nullptr);
}

// A pipe's two ends: ours, and the program's, which is inheritable and in `mode`.
struct Ends {
  HANDLE ours;
  HANDLE theirs;
};

Ends makePipe(bool toProgram, DWORD type, DWORD mode, DWORD bufferSize) {
  char name[64];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\kestavorni-host-%lu", GetCurrentProcessId());
  HANDLE ours = CreateNamedPipeA(name, toProgram ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
                                 type | PIPE_WAIT, 1, bufferSize, bufferSize, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE) fail("CreateNamedPipe");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Attribute rights as well, to set the mode and for the program to ask for it.
  DWORD access =
      toProgram ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  HANDLE theirs = CreateFileA(name, access, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) fail("CreateFile");
  if (!SetNamedPipeHandleState(theirs, &mode, nullptr, nullptr)) fail("SetNamedPipeHandleState");
  return {ours, theirs};
}

HANDLE start(const std::string& commandLine, HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    fail("CreateProcess");
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pipe_host MODE PROGRAM [ARG...]\n");
    return kHostFailed;
  }
  const std::string mode = argv[1];
  std::string commandLine;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) commandLine.push_back(' ');
    appendQuoted(commandLine, argv[i]);
  }
  HANDLE in = inheritable(GetStdHandle(STD_INPUT_HANDLE));
  HANDLE out = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  HANDLE err = inheritable(GetStdHandle(STD_ERROR_HANDLE));

  HANDLE process = nullptr;
  if (mode == "message" || mode == "empty-messages" || mode == "empty-writes" ||
      mode == "nowait-in") {
    const std::string input = readAll(GetStdHandle(STD_INPUT_HANDLE));
    const bool messages = mode == "message" || mode == "empty-messages";
    const bool empties = mode == "empty-messages" || mode == "empty-writes";
    const bool noWait = mode == "nowait-in";
    Ends pipe = makePipe(true, messages ? PIPE_TYPE_MESSAGE : PIPE_TYPE_BYTE,
                         (messages ? PIPE_READMODE_MESSAGE : PIPE_READMODE_BYTE) |
                             (noWait ? PIPE_NOWAIT : PIPE_WAIT),
                         1 << 16);
    process = start(commandLine, pipe.theirs, out, err);
    CloseHandle(pipe.theirs);
    const std::size_t half = messages ? input.size() : input.size() / 2;
    if (noWait) Sleep(kPauseMs);
    if (empties) writeAll(pipe.ours, "", 0);
    writeAll(pipe.ours, input.data(), half);
    if (empties) writeAll(pipe.ours, "", 0);
    if (noWait) Sleep(kPauseMs);
    if (half < input.size()) writeAll(pipe.ours, input.data() + half, input.size() - half);
    if (empties) writeAll(pipe.ours, "", 0);
    // Closing at once could take what is still unread away from the program.
    FlushFileBuffers(pipe.ours);
    CloseHandle(pipe.ours);
  } else if (mode == "nowait-out") {
    Ends pipe = makePipe(false, PIPE_TYPE_BYTE, PIPE_READMODE_BYTE | PIPE_NOWAIT, 4096);
    process = start(commandLine, in, pipe.theirs, err);
    CloseHandle(pipe.theirs);
    Sleep(kPauseMs);
    const std::string output = readAll(pipe.ours);
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), output.size());
    CloseHandle(pipe.ours);
  } else {
    std::fprintf(stderr, "pipe_host: unknown mode %s\n", mode.c_str());
    return kHostFailed;
  }
  WaitForSingleObject(process, INFINITE);
  DWORD status = kHostFailed;
  GetExitCodeProcess(process, &status);
  return static_cast<int>(status);
}
