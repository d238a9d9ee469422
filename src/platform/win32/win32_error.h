// The one place the Windows implementation records why a call failed.
#pragma once

#include <windows.h>

#include <string>

namespace tavelin::platform::win32 {

// Keeps GetLastError() of the failed call for LastError(); returns false for tail calls.
bool RecordError();
bool RecordError(DWORD code);

// UTF-16 from the host is passed to the wide Windows calls as it is.
inline const wchar_t* AsWide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace tavelin::platform::win32
