/*
 * Keeps one mutex and the conditions waited on under it inside the Monitor's own storage_, built
 * and destroyed there by hand.
 */
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/threads.h"

namespace tavelin::platform {

struct Monitor::State {
  std::mutex mutex;
  std::condition_variable conditions[kConditions];
};

Monitor::Monitor() {
  static_assert(sizeof(State) <= sizeof storage_ && alignof(State) <= 16);
  new (storage_) State;
}

Monitor::~Monitor() { state().~State(); }

Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

void Monitor::Lock() { state().mutex.lock(); }
void Monitor::Unlock() { state().mutex.unlock(); }

void Monitor::Wait(unsigned condition) {
  // The caller holds the mutex; the lock object only lends it to the condition.
  std::unique_lock lock(state().mutex, std::adopt_lock);
  state().conditions[condition].wait(lock);
  // Without this the lock object would unlock the mutex on return, though the caller still holds
  // it and unlocks it itself.
  lock.release();
}

void Monitor::NotifyAll(unsigned condition) { state().conditions[condition].notify_all(); }

}  // namespace tavelin::platform
