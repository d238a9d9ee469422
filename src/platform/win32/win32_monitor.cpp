#include <windows.h>

#include <new>

#include "platform/threads.h"

namespace tavelin::platform {

struct Monitor::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE conditions[kConditions] = {CONDITION_VARIABLE_INIT, CONDITION_VARIABLE_INIT,
                                                CONDITION_VARIABLE_INIT};
};

Monitor::Monitor() {
  static_assert(sizeof(State) <= sizeof storage_ && alignof(State) <= 16);
  static_assert(kConditions == 3, "one initialiser for each condition");
  new (storage_) State;
}

// An SRW lock and condition variables hold no resources.
Monitor::~Monitor() = default;

Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

void Monitor::Lock() { AcquireSRWLockExclusive(&state().lock); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(&state().lock); }
void Monitor::Wait(unsigned condition) {
  SleepConditionVariableSRW(&state().conditions[condition], &state().lock, INFINITE, 0);
}
void Monitor::NotifyAll(unsigned condition) {
  WakeAllConditionVariable(&state().conditions[condition]);
}

}  // namespace tavelin::platform
