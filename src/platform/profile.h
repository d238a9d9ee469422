// The private-profile (INI) lookup the configuration reads through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::platform {

// Looks up `key` in `section` of the INI file at `path` as GetPrivateProfileStringA does:
// names match regardless of case, the value is trimmed and unquoted, a missing file,
// section or key gives `defaultValue`, and the result is cut to `bufferSize` - 1 bytes.
// Reads the file anew on every call.
std::string ReadProfileString(const std::string& path, const char* section, const char* key,
                              const char* defaultValue, uint32_t bufferSize);
// The same lookup in a file named by a UTF-16 path; the value is still in the ANSI code
// page, as the system reads it from the narrow path.
std::string ReadProfileString(std::u16string_view path, const char* section, const char* key,
                              const char* defaultValue, uint32_t bufferSize);

}  // namespace tavelin::platform
