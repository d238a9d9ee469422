#include "test_environment.h"

#include <string>

namespace yaroutput::testing {

std::filesystem::path LongPathForm(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (text.rfind(L"\\\\?\\", 0) == 0) return path;
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  return std::filesystem::path(L"\\\\?\\" + text);
}

}  // namespace yaroutput::testing
