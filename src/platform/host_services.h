// What the host programs (tavelin, tavelin-devkit) and the tests ask the OS beyond what the
// system library needs (the other headers of this folder): their entry and UTF-8 text, the
// standard streams and the terminal, the environment, and a few questions about files and
// the process. The system library never includes this header. One implementation per OS:
// win32/ or posix/.
//
// The host programs hold their command-line words and everything they print as UTF-8, so a
// path outside the ANSI code page survives from the command line to the file system and
// back to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::platform {

// ---- Entry and text -----------------------------------------------------------------------

// Implemented by each host program. This layer's program entry calls it with the program's
// command-line words as UTF-8, the program's name first: on Windows from wmain (the words
// arrive as UTF-16, whatever the ANSI code page), elsewhere from main (they are UTF-8
// already). Its result is the exit status. A program gets that entry by linking the CMake
// target tavelin_program_entry.
int ProgramMain(const std::vector<std::string>& arguments);

// Converts UTF-16 to UTF-8 and back, whatever the ANSI code page. What the other form
// cannot carry (an unpaired surrogate, a byte that starts no UTF-8 sequence) becomes a
// replacement character. On POSIX these are the ANSI conversions (ansi_text.h).
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);

// The characters of `text` that the ANSI code page cannot hold (they would become another
// character there), each once in the order they come, as UTF-8; empty when it holds them
// all. On POSIX, whose narrow text is UTF-8, always empty.
std::string CharactersOutsideAnsiCode(std::u16string_view text);

// The number of the ANSI code page (Windows: GetACP(), such as 1252); 0 on POSIX.
uint32_t AnsiCodePage();

// The operating system's words for an error code of that kind, as UTF-8 without a line end
// or closing period: on Windows its message in English where it has one (else in its own
// language), empty for a code it has no message for; on POSIX strerror's ("Unknown error N"
// for a code it does not know). The host programs print it beside a code; the system
// library never calls it.
std::string ErrorText(uint32_t code);

// ---- Standard streams, terminal and environment -------------------------------------------

// Writes UTF-8 text to standard output or standard error, as it is: on a Windows console as
// UTF-16 (WriteConsoleW), so every character shows whatever the console's code page; to a
// file, a pipe or any POSIX stream as the UTF-8 bytes, through the C library's stream.
// Each call ends with its text flushed, so the two streams keep the order of the calls.
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// The value of a variable of the process environment as UTF-16 (on Windows read wide, so a
// path outside the ANSI code page survives); empty when it is unset or empty.
std::u16string EnvironmentValue(const char* name);

// Whether the process's standard error is a terminal (a console on Windows), so that a host
// program may draw a progress line there. False when it is redirected to a file or a pipe.
bool StandardErrorIsTerminal();

// Whether the process's standard input is a terminal (a console on Windows), where a person
// types, so that a program may ask there for a secret.
bool StandardInputIsTerminal();

// Writes `prompt` to standard error once the terminal of standard input has its echo off,
// then reads one line typed there, so that a secret never shows; only the line's end is
// shown. The line comes as UTF-8 without its line end. False at the end of the input, or
// when standard input is no terminal. An interrupt (Ctrl-C) or a termination signal while
// it waits gives the terminal its echo back before the process ends by that signal.
bool ReadLineUnechoed(std::string_view prompt, std::string* line);

// ---- Files and the process ----------------------------------------------------------------

// Whether this process may write the file at `path`, or add files to the folder at `path`
// (POSIX: with its effective user; Windows: as the object's access control list grants
// FILE_APPEND_DATA / FILE_ADD_FILE). False only when the OS says so; a path it cannot tell
// about counts as writable, so that the caller goes on and the real write reports.
bool MayWrite(std::u16string_view path);

// The loader's own words for the failure of the latest Library::LoadByPath on this thread
// (dlerror on POSIX; the system's message for its error on Windows), as UTF-8.
std::string LibraryLoadErrorText();

// How much memory this process can have at once: the lesser of its address space and the
// machine's physical memory, in bytes; 0 if the OS cannot tell.
uint64_t AddressableMemory();

// Full path of the running program's file (not of a library), as UTF-16; empty if the OS
// cannot tell. Unlike OwnModuleFileName it does not depend on how the program was started.
std::u16string ProgramFileName();

// The bytes this process has read so far through read calls of any kind, from the page
// cache or the disk alike (Linux /proc/self/io "rchar"; Windows GetProcessIoCounters'
// ReadTransferCount). False when the OS cannot tell.
bool ProcessBytesRead(uint64_t* bytes);

// The bytes this process has written so far into the temporary files that hold the new
// content of targets in `folder`, where that content has a name: always on Windows, on
// POSIX only where the file system has no unnamed files. False when the folder cannot be
// listed. Where the OS does not count a process's reads (Wine counts none), it is what a
// host can see of a call's progress.
bool TemporaryTargetBytes(std::u16string_view folder, uint64_t* bytes);

// The version the library file at `path` carries, as "1.2.3", read from the file without
// loading it: the fixed version of its version resource (Windows), or the version note
// the build put into it (POSIX, an ELF note of owner "Tavelin"). Empty when it carries none.
std::string LibraryFileVersion(std::u16string_view path);

// Whether this process may append to the file at `path`, or, when there is none, create it
// there. Nothing is changed: an existing file is opened for appending and closed, and a
// missing one's folder is asked (POSIX) or tried with a file deleted on close (Windows).
bool MayAppendTo(std::u16string_view path);

// Writes a protected secret (secrets.h: ReadProtectedSecret) to the file at `path`,
// replacing it, protected as that file is read.
bool WriteProtectedSecret(const std::string& path, const uint8_t* secret, size_t length);
bool WriteProtectedSecret(std::u16string_view path, const uint8_t* secret, size_t length);

}  // namespace tavelin::platform
