// The system library's entry point: process attach and detach run what the library
// registered (process_hooks.h).
#include "platform/os_calls.h"
#include "platform/win32/win32_error.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      tavelin::platform::os::ProcessAttached();
      break;
    case DLL_PROCESS_DETACH:
      tavelin::platform::os::ProcessDetaching();
      break;
    default:  // thread attach and detach need nothing
      break;
  }
  return TRUE;
}
