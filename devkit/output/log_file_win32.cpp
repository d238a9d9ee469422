// The log file of the Windows build: wide paths throughout, so that a folder outside the
// ANSI code page or longer than MAX_PATH works.
#include <windows.h>

#include "output_os.h"

namespace yaroutput {
namespace {

constexpr wchar_t kLogFileVariable[] = L"YAROUTPUT_LOG";
constexpr wchar_t kDefaultLogFileName[] = L"yaroutput.log";

// The process environment itself (not the C runtime's copy), so a change made by any module
// of the process is seen. Empty when unset or set to nothing.
std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(),
                                                 static_cast<DWORD>(value.size()));
    if (length == 0) return std::wstring();
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.assign(length, L'\0');  // `length` counts the terminating NUL here
  }
}

// Full path of this DLL, whatever its length.
std::wstring OwnModuleFileName() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&AppendToLogFile), &self)) {
    return std::wstring();
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A full buffer means the name was cut.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(path.size() * 2, L'\0');
  }
}

// "yaroutput.log" beside this DLL; just the file name (the current folder) if Windows cannot
// tell where the DLL lies.
std::wstring LogFilePath() {
  std::wstring fromEnvironment = EnvironmentValue(kLogFileVariable);
  if (!fromEnvironment.empty()) return fromEnvironment;
  std::wstring path = OwnModuleFileName();
  const size_t separator = path.find_last_of(L"\\/");
  path.erase(separator == std::wstring::npos ? 0 : separator + 1);
  return path + kDefaultLogFileName;
}

}  // namespace

void AppendToLogFile(std::string_view bytes) {
  HANDLE file = CreateFileW(LogFilePath().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // Append-only access alone does not keep two appenders apart everywhere (under Wine two
  // handles can both write at the old end, and one line is lost), so every appender of the
  // file, in any process, takes the same byte-range lock first: one byte far past any real
  // end, which no read or write ever touches. It is a lock, not a guard on data.
  OVERLAPPED lockRange{};
  lockRange.Offset = 0xFFFFFFFE;
  lockRange.OffsetHigh = 0x7FFFFFFF;
  const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockRange) != 0;
  // Without the lock (a file system that has none) the line is still written.
  LARGE_INTEGER fromEnd{};
  if (SetFilePointerEx(file, fromEnd, nullptr, FILE_END)) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) break;
      data += written;
      left -= written;
    }
  }
  if (locked) UnlockFileEx(file, 0, 1, 0, &lockRange);
  CloseHandle(file);
}

}  // namespace yaroutput
