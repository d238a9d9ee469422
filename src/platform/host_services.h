// What the host programs (never the system library) ask the OS beyond what the system
// needs: how far the process has read, the version a library file carries, and whether a
// file may be appended to. One implementation per OS: win32/ or posix/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::platform {

// The bytes this process has read so far through read calls of any kind, from the page
// cache or the disk alike (Linux /proc/self/io "rchar"; Windows GetProcessIoCounters'
// ReadTransferCount). False when the OS cannot tell.
bool ProcessBytesRead(uint64_t* bytes);

// The version the library file at `path` carries, as "1.2.3", read from the file without
// loading it: the fixed version of its version resource (Windows), or the version note
// the build put into it (POSIX, an ELF note of owner "Tavelin"). Empty when it carries none.
std::string LibraryFileVersion(std::u16string_view path);

// Whether this process may append to the file at `path`, or, when there is none, create it
// there. Nothing is changed: an existing file is opened for appending and closed, and a
// missing one's folder is asked (POSIX) or tried with a file deleted on close (Windows).
bool MayAppendTo(std::u16string_view path);

}  // namespace tavelin::platform
