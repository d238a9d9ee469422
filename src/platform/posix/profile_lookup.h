// The private-profile (INI) lookup of the POSIX build, over a file's text already in memory,
// with the observable behaviour of GetPrivateProfileStringA for one section and one key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::platform::posix {

// Returns the value of `key` in `section` of the INI text `text`, or `defaultValue` when the
// section or the key is not there, as GetPrivateProfileStringA would copy it into a buffer of
// `bufferSize` bytes (at most bufferSize - 1 bytes; "" for a buffer of 0 or 1 bytes).
// `section` and `key` must not be null (enumerating names is not provided); a null
// `defaultValue` means "". The bytes of the text are neither decoded nor changed.
std::string LookUpProfileString(std::string_view text, const char* section, const char* key,
                                const char* defaultValue, uint32_t bufferSize);

// What a lookup copies when it finds no value, e.g. because the file cannot be read: the
// default without its trailing spaces, unquoted and cut as a found value would be.
std::string ProfileDefault(const char* defaultValue, uint32_t bufferSize);

}  // namespace tavelin::platform::posix
