#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "app/work_stack.hpp"

namespace kestavorni::platform {

namespace {

// A thread's stack counts against the limits on address space and on data: at most a quarter
// of the smaller one goes to the stack, so that the document keeps the rest.
std::size_t stackCap() {
  std::size_t cap = SIZE_MAX;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      cap = std::min<std::size_t>(cap, limit.rlim_cur / 4);
  }
  return cap;
}

// What the calling thread's stack has left below this frame. For the main thread the system
// works this out from the stack size limit and the mappings around the stack.
std::size_t stackLeftHere() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* lowest = nullptr;
  std::size_t size = 0;
  int got = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (got != 0) return 0;
  char here;
  auto at = reinterpret_cast<std::uintptr_t>(&here);
  auto low = reinterpret_cast<std::uintptr_t>(lowest);
  return at > low ? at - low : 0;
}

struct Job {
  const std::function<int(std::size_t)>* work;
  std::size_t stackBytes;
  int result;
};

void* runJob(void* argument) {
  auto* job = static_cast<Job*>(argument);
  job->result = (*job->work)(job->stackBytes);
  return nullptr;
}

// Runs the job on a thread with its stack size; false when no such thread could be made.
bool runOnThread(Job& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  bool made = pthread_attr_setstacksize(&attributes, job.stackBytes) == 0 &&
              pthread_create(&thread, &attributes, runJob, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (made) pthread_join(thread, nullptr);
  return made;
}

}  // namespace

int runWithStack(std::size_t stackBytes, const std::function<int(std::size_t)>& work) {
  std::size_t cap = std::min(stackBytes, stackCap());
  Job job{&work, cap, 0};
  if (runOnThread(job)) return job.result;
  // Only now is the main thread's own stack worth working out: it costs a read of the
  // process's memory map. A reservation the limits or the system refuse fails at once; so
  // does a thread when no more may be made, and then every size is tried in vain, quickly.
  std::size_t onMain = std::min(stackLeftHere(), cap);
  for (job.stackBytes = cap / 2; job.stackBytes > onMain; job.stackBytes /= 2)
    if (runOnThread(job)) return job.result;
  // No thread with more stack than this one has could be made.
  return work(onMain);
}

}  // namespace kestavorni::platform
