// How a Thread owns its thread; the same on every OS, since only starting and joining touch
// the OS (os_calls.h).
#include <atomic>

#include "platform/os_calls.h"
#include "platform/threads.h"

namespace tavelin::platform {
namespace {

std::atomic<bool> threadStartsRefused{false};

}  // namespace

void RefuseThreadStarts(bool refuse) {
  threadStartsRefused.store(refuse, std::memory_order_relaxed);
}

bool Thread::Start(Body body, void* argument) {
  if (running_ || threadStartsRefused.load(std::memory_order_relaxed)) return false;
  launch_ = {body, argument};
  running_ = os::StartThread(&launch_, kStackSize, &handle_);
  return running_;
}

void Thread::Join() {
  if (!running_) return;
  os::JoinThread(handle_);
  running_ = false;
}

}  // namespace tavelin::platform
