// Conversions between the host's paths and the system's narrow text.
//
// Text at this layer's boundary:
//   - Paths from the host are UTF-16 (`std::u16string_view`, NUL-free).
//   - Narrow strings are in the "ANSI code page": the system's ANSI code page on Windows,
//     UTF-8 on POSIX. Narrow paths (configuration and key files) use it.
//   - Wide text for logging is `wchar_t` (UTF-16 on Windows, UTF-32 on POSIX).
#pragma once

#include <string>
#include <string_view>

namespace tavelin::platform {

// Converts UTF-16 to the ANSI code page. Characters the code page lacks become its default
// character. Returns an empty string for empty input or when conversion fails.
std::string WideToAnsi(std::u16string_view text);

// Converts the ANSI code page to UTF-16 (for building host-side paths from narrow ones).
std::u16string AnsiToWide(std::string_view text);

}  // namespace tavelin::platform
