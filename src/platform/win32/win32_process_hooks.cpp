// The system library's entry point: process attach and detach reach the module layer.
#include "platform/process_hooks.h"
#include "platform/win32/win32_error.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      tavelin::platform::OnProcessAttach();
      break;
    case DLL_PROCESS_DETACH:
      tavelin::platform::OnProcessDetach();
      break;
    default:  // thread attach and detach need nothing
      break;
  }
  return TRUE;
}
