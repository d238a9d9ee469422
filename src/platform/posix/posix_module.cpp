// Module identity, text conversion, libraries and debugger output on POSIX. Here the
// "ANSI code page" is UTF-8.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <syslog.h>

#include <string>

#include "platform/ansi_text.h"
#include "platform/debug_output.h"
#include "platform/host_services.h"
#include "platform/libraries.h"
#include "platform/os_calls.h"
#include "text/utf.h"

namespace tavelin::platform {

namespace {

// The default character for what UTF-8 cannot carry (an unpaired surrogate), as the
// Windows conversion uses '?'.
constexpr char32_t kDefaultCharacter = U'?';

}  // namespace

std::u16string OwnModuleFileName() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&OwnModuleFileName), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  // A library loaded by a relative path reports that path; the directory must be absolute.
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return AnsiToWide(info.dli_fname);
  std::u16string path = AnsiToWide(resolved);
  ::free(resolved);
  return path;
}

std::string WideToAnsi(std::u16string_view text) {
  return text::Utf16ToUtf8(text, kDefaultCharacter);
}

std::u16string AnsiToWide(std::string_view text) {
  return text::Utf8ToUtf16(text, text::kReplacementCharacter);
}

std::string WideToUtf8(std::u16string_view text) { return WideToAnsi(text); }

std::u16string Utf8ToWide(std::string_view text) { return AnsiToWide(text); }

namespace os {

void* OpenLibrary(std::u16string_view fullPath) {
  const std::string native = WideToAnsi(fullPath);
  // A path with a slash is never searched for.
  return ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void CloseLibrary(void* library) { ::dlclose(library); }

void* LibraryExport(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace os

void DebugOutputAnsi(const char* text) { ::syslog(LOG_DEBUG, "%s", text); }

void DebugOutputWide(const wchar_t* text) {
  std::string utf8;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    text::AppendUtf8(utf8, text::ScalarOr(static_cast<char32_t>(*p), kDefaultCharacter));
  }
  ::syslog(LOG_DEBUG, "%s", utf8.c_str());
}

}  // namespace tavelin::platform

namespace tavelin::platform {

std::u16string SharedLibraryFileName(std::u16string_view baseName) {
  return u"lib" + std::u16string(baseName) + u".so";
}

}  // namespace tavelin::platform
