#include <windows.h>

#include "app/work_stack.hpp"

namespace kestavorni::platform {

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
