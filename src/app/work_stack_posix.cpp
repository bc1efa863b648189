#include <pthread.h>

#include "app/work_stack.hpp"

namespace kestavorni::platform {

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
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace kestavorni::platform
