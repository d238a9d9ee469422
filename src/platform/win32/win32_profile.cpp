#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace tavelin::platform {

std::string ReadProfileString(const std::string& path, const char* section, const char* key,
                              const char* defaultValue, uint32_t bufferSize) {
  // One byte more than the call may use, so that a buffer of 0 bytes still has a valid
  // address; the call itself is told the caller's size.
  std::string buffer(static_cast<size_t>(bufferSize) + 1, '\0');
  DWORD copied = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), bufferSize,
                                          path.c_str());
  // The count excludes the terminator and never exceeds bufferSize - 1; the clamp only
  // guards against a system that reports more than it had room for.
  buffer.resize(bufferSize == 0 ? 0 : std::min<DWORD>(copied, bufferSize - 1));
  return buffer;
}

}  // namespace tavelin::platform
