#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace tavelin::platform {

struct Monitor::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Monitor::Monitor() {
  static_assert(sizeof(State) <= sizeof storage_ && alignof(State) <= 16);
  new (storage_) State;
}

// An SRW lock and a condition variable hold no resources.
Monitor::~Monitor() = default;

Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

void Monitor::Lock() { AcquireSRWLockExclusive(&state().lock); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(&state().lock); }
void Monitor::Wait() { SleepConditionVariableSRW(&state().condition, &state().lock, INFINITE, 0); }
void Monitor::NotifyAll() { WakeAllConditionVariable(&state().condition); }

}  // namespace tavelin::platform
