#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/profile.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {

using win32::AsWide;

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

std::string ReadProfileString(std::u16string_view path, const char* section, const char* key,
                              const char* defaultValue, uint32_t bufferSize) {
  // The wide call reads the same file the narrow one would, were its name narrow; the value
  // goes back to the ANSI code page, then is cut as the narrow call cuts it.
  const std::u16string file(path), wideSection = AnsiToWide(section), wideKey = AnsiToWide(key),
      wideDefault = AnsiToWide(defaultValue == nullptr ? "" : defaultValue);
  std::vector<wchar_t> buffer(static_cast<size_t>(bufferSize) + 1, L'\0');
  const DWORD copied = GetPrivateProfileStringW(AsWide(wideSection), AsWide(wideKey),
                                                AsWide(wideDefault), buffer.data(), bufferSize,
                                                AsWide(file));
  std::string value = WideToAnsi(std::u16string_view(
      reinterpret_cast<const char16_t*>(buffer.data()), std::min<DWORD>(copied, bufferSize)));
  value.resize(std::min<size_t>(value.size(), bufferSize == 0 ? 0 : bufferSize - 1));
  return value;
}

}  // namespace tavelin::platform
