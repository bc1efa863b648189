#include <windows.h>

#include "app/work_stack.hpp"

namespace kestavorni::platform {

namespace {

// What the calling thread's stack reservation has left below this frame.
std::size_t stackLeftHere() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  char here;
  auto at = reinterpret_cast<ULONG_PTR>(&here);
  return at > low ? at - low : 0;
}

struct Job {
  const std::function<int(std::size_t)>* work;
  std::size_t stackBytes;
  int result;
};

DWORD WINAPI runJob(void* argument) {
  auto* job = static_cast<Job*>(argument);
  job->result = (*job->work)(job->stackBytes);
  return 0;
}

}  // namespace

int runWithStack(std::size_t stackBytes, const std::function<int(std::size_t)>& work) {
  std::size_t onMain = stackLeftHere();
  for (std::size_t size = stackBytes; size > onMain; size /= 2) {
    Job job{&work, size, 0};
    // CreateThread rather than _beginthreadex, whose stack size is 32 bits wide. Only address
    // space is reserved; pages are committed as the stack grows into them.
    HANDLE thread =
        CreateThread(nullptr, size, runJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
      return job.result;
    }
  }
  // No thread with more stack than this one has could be made.
  return work(onMain);
}

}  // namespace kestavorni::platform
