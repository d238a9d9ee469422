#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {
namespace {
thread_local DWORD lastError = 0;
}  // namespace

namespace win32 {
bool RecordError() { return RecordError(GetLastError()); }
bool RecordError(DWORD code) {
  lastError = code;
  return false;
}
}  // namespace win32

uint32_t LastError() { return lastError; }

}  // namespace tavelin::platform
