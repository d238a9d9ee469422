// Text conversions of the Windows build, through the system's own code page tables.
#include <windows.h>

#include <climits>

#include "output_os.h"

namespace yaroutput {
namespace {

constexpr UINT kChineseCodePage = 936;

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr,
                                         nullptr);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

std::string Cp936ToUtf8(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(kChineseCodePage, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) {
    // The code page is not installed: ASCII passes, the rest is marked as unreadable.
    std::wstring fallback;
    for (char c : text) {
      fallback.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c)
                                                              : L'\uFFFD');
    }
    return WideToUtf8(fallback);
  }
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(kChineseCodePage, 0, text.data(), size, wide.data(), needed);
  return WideToUtf8(wide);
}

}  // namespace yaroutput
