// Runs one program with its standard streams on files and reports its wall time and peak RSS.
//
//   timed_run TIMEOUT_SECONDS INPUT OUTPUT ERRORS PROGRAM [ARGUMENTS...]
//
// Prints "SECONDS MAXRSS_KIB STATUS" on standard output, where STATUS is the exit status, 128
// plus the signal number if the program was killed, or "timeout". The peak RSS comes from the
// child's own rusage: measured from a small process, it is not raised by the caller's size, as
// it would be for a child forked by a large interpreter.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

volatile sig_atomic_t child = 0;
volatile sig_atomic_t timed_out = 0;

void on_alarm(int) {
  timed_out = 1;
  if (child > 0) kill(child, SIGKILL);
}

bool redirect(const char* path, int fd, int flags) {
  int opened = open(path, flags, 0644);
  if (opened < 0) return false;
  if (opened != fd) {
    if (dup2(opened, fd) < 0) return false;
    close(opened);
  }
  return true;
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: timed_run TIMEOUT INPUT OUTPUT ERRORS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  unsigned timeout = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));

  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigaction(SIGALRM, &action, nullptr);

  double start = now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("timed_run: fork");
    return 2;
  }
  if (pid == 0) {
    if (!redirect(argv[2], 0, O_RDONLY) || !redirect(argv[3], 1, O_WRONLY | O_CREAT | O_TRUNC) ||
        !redirect(argv[4], 2, O_WRONLY | O_CREAT | O_TRUNC)) {
      _exit(126);
    }
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  child = pid;
  if (timeout > 0) alarm(timeout);

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("timed_run: wait4");
      return 2;
    }
  }
  double seconds = now() - start;
  alarm(0);

  if (timed_out) {
    std::printf("%.9f %ld timeout\n", seconds, usage.ru_maxrss);
  } else {
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.9f %ld %d\n", seconds, usage.ru_maxrss, code);
  }
  return 0;
}
