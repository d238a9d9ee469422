#include <string>

#include "platform/errors.h"
#include "platform/os_calls.h"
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

namespace os {
bool RecordError() { return win32::RecordError(); }
bool RecordNothingWritten() { return win32::RecordError(ERROR_WRITE_FAULT); }
bool RecordFileTooLarge() { return win32::RecordError(ERROR_FILE_TOO_LARGE); }
}  // namespace os

uint32_t LastError() { return lastError; }

}  // namespace tavelin::platform
