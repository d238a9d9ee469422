// Threads on POSIX: pthreads with a stack size of the caller's.
#include <limits.h>
#include <pthread.h>

#include <algorithm>

#include "platform/os_calls.h"
#include "platform/posix/posix_error.h"

namespace tavelin::platform::os {
namespace {

extern "C" void* RunLaunch(void* launch) {
  const auto* what = static_cast<const Thread::Launch*>(launch);
  what->body(what->argument);
  return nullptr;
}

}  // namespace

bool StartThread(const Thread::Launch* launch, size_t stackSize, uintptr_t* handle) {
  static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a handle holds a pthread_t");
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return posix::RecordError(error);
  error = pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
  pthread_t thread{};
  if (error == 0) {
    error = pthread_create(&thread, &attributes, RunLaunch, const_cast<Thread::Launch*>(launch));
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return posix::RecordError(error);
  *handle = static_cast<uintptr_t>(thread);
  return true;
}

void JoinThread(uintptr_t handle) { pthread_join(static_cast<pthread_t>(handle), nullptr); }

}  // namespace tavelin::platform::os
