// Module identity, text conversion, libraries and debugger output on Windows.
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/debug_output.h"
#include "platform/host_services.h"
#include "platform/libraries.h"
#include "platform/os_calls.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {

using win32::AsWide;
using win32::RecordError;

std::u16string OwnModuleFileName() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&OwnModuleFileName), &self)) {
    RecordError();
    return {};
  }
  // A path longer than MAX_PATH must not be cut (a cut path names another folder): grow the
  // buffer until the whole name fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      RecordError();
      return {};
    }
    if (length < buffer.size()) return std::u16string(buffer.begin(), buffer.begin() + length);
    if (buffer.size() >= 32768 * 2) return {};
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

std::string FromWide(UINT codePage, std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    RecordError();
    return {};
  }
  std::string result(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, 0, wide, length, result.data(), size, nullptr, nullptr) !=
      size) {
    RecordError();
    return {};
  }
  return result;
}

std::u16string ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (size <= 0) {
    RecordError();
    return {};
  }
  std::u16string result(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(codePage, 0, text.data(), length, reinterpret_cast<wchar_t*>(result.data()),
                      size);
  return result;
}

}  // namespace

std::string WideToAnsi(std::u16string_view text) { return FromWide(CP_ACP, text); }

std::u16string AnsiToWide(std::string_view text) { return ToWide(CP_ACP, text); }

std::string WideToUtf8(std::u16string_view text) { return FromWide(CP_UTF8, text); }

std::u16string Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, text); }

namespace os {

void* OpenLibrary(std::u16string_view fullPath) {
  const std::u16string terminated(fullPath);
  // The altered search order resolves the library's own imports from its folder first,
  // so an installation folder works wherever the host program lives.
  HMODULE handle = LoadLibraryExW(AsWide(terminated), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (handle == nullptr) RecordError();
  return handle;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void* LibraryExport(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace os

void DebugOutputAnsi(const char* text) { OutputDebugStringA(text); }

void DebugOutputWide(const wchar_t* text) { OutputDebugStringW(text); }

}  // namespace tavelin::platform

namespace tavelin::platform {

std::u16string SharedLibraryFileName(std::u16string_view baseName) {
  return std::u16string(baseName) + u".dll";
}

}  // namespace tavelin::platform
