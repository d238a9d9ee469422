// The one place the POSIX implementation records why a call failed.
#pragma once

#include <string>
#include <string_view>

namespace tavelin::platform::posix {

// Keeps errno of the failed call for LastError(); returns false for tail calls.
bool RecordError();
bool RecordError(int code);

// Host paths arrive as UTF-16; the file system takes UTF-8.
std::string ToFileSystemPath(std::u16string_view path);

}  // namespace tavelin::platform::posix
