// Threads on Windows: started through the C runtime, which sets up its own state for the
// thread, with the size as a reservation of address space rather than memory committed.
#include <process.h>

#include "platform/os_calls.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform::os {
namespace {

unsigned __stdcall RunLaunch(void* launch) {
  const auto* what = static_cast<const Thread::Launch*>(launch);
  what->body(what->argument);
  return 0;
}

}  // namespace

bool StartThread(const Thread::Launch* launch, size_t stackSize, uintptr_t* handle) {
  const uintptr_t thread =
      _beginthreadex(nullptr, static_cast<unsigned>(stackSize), RunLaunch,
                     const_cast<Thread::Launch*>(launch), STACK_SIZE_PARAM_IS_A_RESERVATION,
                     nullptr);
  if (thread == 0) return win32::RecordError();
  *handle = thread;
  return true;
}

void JoinThread(uintptr_t handle) {
  const HANDLE thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace tavelin::platform::os
