#include <cerrno>

#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "platform/os_calls.h"
#include "platform/posix/posix_error.h"

namespace tavelin::platform {
namespace {
thread_local int lastError = 0;
}  // namespace

namespace posix {
bool RecordError() { return RecordError(errno); }
bool RecordError(int code) {
  lastError = code;
  return false;
}
std::string ToFileSystemPath(std::u16string_view path) { return WideToAnsi(path); }
}  // namespace posix

namespace os {
bool RecordError() { return posix::RecordError(); }
bool RecordNothingWritten() { return posix::RecordError(EIO); }
bool RecordFileTooLarge() { return posix::RecordError(EFBIG); }
}  // namespace os

uint32_t LastError() { return static_cast<uint32_t>(lastError); }

}  // namespace tavelin::platform
