#include <windows.h>

#include "test_environment.h"

namespace yaroutput::testing {

// The process environment itself, which the library reads (not the C runtime's copy).
void SetLogFileVariable(const std::filesystem::path& path) {
  SetEnvironmentVariableW(L"YAROUTPUT_LOG", path.c_str());
}

void ClearLogFileVariable() { SetEnvironmentVariableW(L"YAROUTPUT_LOG", nullptr); }

std::filesystem::path LongPathForm(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (text.rfind(L"\\\\?\\", 0) == 0) return path;
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  return std::filesystem::path(L"\\\\?\\" + text);
}

}  // namespace yaroutput::testing
