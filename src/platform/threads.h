// The library's one thread and lock mechanism: helper threads with a small stack, and a
// monitor (a lock with conditions) to wait between them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavelin::platform {

// A lock and up to kConditions conditions that threads wait on, one for each kind of waiter,
// so that a change wakes only the threads it concerns: SRWLOCK and CONDITION_VARIABLE on
// Windows, whose waits Wine serves without a round trip through its server, std::mutex and
// std::condition_variable elsewhere. Not movable.
class Monitor {
 public:
  static constexpr unsigned kConditions = 3;

  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void Lock();
  void Unlock();
  // With the lock held: releases it while waiting on `condition` (below kConditions) and
  // holds it again on return. May return without a notification, so the caller waits in a
  // loop on its own condition.
  void Wait(unsigned condition = 0);
  // Wakes every thread waiting on `condition`; the lock need not be held.
  void NotifyAll(unsigned condition = 0);

  // Holds the lock for a scope.
  class Held {
   public:
    explicit Held(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
    ~Held() { monitor_.Unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    Monitor& monitor_;
  };

 private:
  struct State;  // the OS's lock and conditions, in storage_
  State& state();
  alignas(16) unsigned char storage_[256];
};

// A helper thread that runs one function for the call that started it; it has ended when
// Join() returns or the Thread goes away, so none outlives its call. Not movable: the new
// thread reads what to run from it.
class Thread {
 public:
  using Body = void (*)(void* argument);
  // What the new thread calls, for this layer's start routines.
  struct Launch {
    Body body = nullptr;
    void* argument = nullptr;
  };

  // The stack a helper reserves. Without a size a thread reserves what the host program's
  // image asks for, and a 32-bit host with many calls at once runs short of address space;
  // this is enough for a helper's work (no large locals, no recursion), with room for what
  // the OS's file calls and a sanitizer put on the stack.
  static constexpr size_t kStackSize = 256u << 10;

  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body(argument)` on a new thread; `body` must not throw. False, and `body` never
  // called, when this Thread is running one already, when a test refuses thread starts
  // (RefuseThreadStarts), or when the OS starts no thread (then LastError() says why).
  bool Start(Body body, void* argument);

  bool IsRunning() const { return running_; }

  // Waits until the body has returned; nothing when no thread is running.
  void Join();

 private:
  Launch launch_;
  uintptr_t handle_ = 0;  // pthread_t on POSIX, the thread's HANDLE on Windows
  bool running_ = false;
};

// A seam for tests of the paths that run without helper threads: while refused, every
// Thread::Start in the process fails as if the OS had started no thread (recording no error).
void RefuseThreadStarts(bool refuse);

}  // namespace tavelin::platform
