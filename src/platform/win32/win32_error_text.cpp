// The words for an error code, apart from the recording of errors, so that only the
// programs that print them carry this.
#include <windows.h>

#include <string>

#include "platform/host_services.h"

namespace tavelin::platform {
namespace {

// The message of `code` in `language`, or empty when the system has none in it.
std::u16string MessageIn(DWORD code, DWORD language) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return {};
  std::u16string message(reinterpret_cast<const char16_t*>(text), length);
  LocalFree(text);
  return message;
}

}  // namespace

std::string ErrorText(uint32_t code) {
  std::u16string message = MessageIn(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  // A system without English messages still has its own.
  if (message.empty()) message = MessageIn(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  // The messages end in a period and a line end; beside a code in a sentence they are words.
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' ||
                              message.back() == u' ' || message.back() == u'.')) {
    message.pop_back();
  }
  return WideToUtf8(message);
}

}  // namespace tavelin::platform
