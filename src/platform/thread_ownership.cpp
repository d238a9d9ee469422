// How a Thread owns its thread; the same on every OS, since only starting and joining touch
// the OS (os_calls.h).
#include "platform/os_calls.h"
#include "platform/platform.h"

namespace tavelin::platform {

bool Thread::Start(Body body, void* argument, size_t stackSize) {
  if (running_) return false;
  launch_ = {body, argument};
  running_ = os::StartThread(&launch_, stackSize, &handle_);
  return running_;
}

void Thread::Join() {
  if (!running_) return;
  os::JoinThread(handle_);
  running_ = false;
}

}  // namespace tavelin::platform
