// The OS calls under the code this layer shares between the OSes (file_reading_writing.cpp,
// library_ownership.cpp, thread_ownership.cpp): each OS's folder implements them, each one
// OS call and no logic above it; and the shared code the OS files call in turn (ReadUpTo,
// the process hooks). For this layer's own files only; nothing above the layer includes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/threads.h"

namespace tavelin::platform::os {

// An open file's handle, as File holds it.
using FileHandle = intptr_t;

// ---- Files --------------------------------------------------------------------------------

// One read call at the file's position: *got bytes, fewer than asked or 0 at the end of the
// file; false when the call fails, its error left for RecordError(). A call that a signal
// interrupts is made again (POSIX).
bool ReadOnce(FileHandle file, void* buffer, uint32_t size, uint32_t* got);

// One read at `offset`, whatever the file's position: as ReadOnce, 0 bytes at or past the
// end of the file (pread on POSIX; Windows positions the handle first, and so moves it).
bool ReadOnceAt(FileHandle file, uint64_t offset, void* buffer, uint32_t size, uint32_t* got);

// One write call at the file's position: *wrote bytes, possibly fewer than asked or none;
// false when the call fails, its error left for RecordError(). Interrupted calls as above.
bool WriteOnce(FileHandle file, const void* data, uint32_t size, uint32_t* wrote);

// Record for LastError() why a call failed, and return false: the error the OS left for the
// call that just failed (errno, GetLastError()), the code of a write that wrote nothing
// (EIO, ERROR_WRITE_FAULT), or that of a file too large for a 32-bit size (EFBIG,
// ERROR_FILE_TOO_LARGE).
bool RecordError();
bool RecordNothingWritten();
bool RecordFileTooLarge();

// Shared, for File::Read and the OS files' own reads: reads until `size` bytes or the end of
// the file, however few bytes each call gives. False when a read call failed (*bytesRead then
// counts the bytes before it), its error left for RecordError(); records nothing itself.
bool ReadUpTo(FileHandle file, void* buffer, uint32_t size, uint32_t* bytesRead);
// The same from `offset` on, for File::ReadAt.
bool ReadUpToAt(FileHandle file, uint64_t offset, void* buffer, uint32_t size,
                uint32_t* bytesRead);

// ---- Process hooks (process_hooks.cpp) ---------------------------------------------------

// For the OS's load and unload hooks alone: the library is in the process now, or leaving
// it. Each calls the hook registered with SetProcessHooks (process_hooks.h), if any.
void ProcessAttached();
void ProcessDetaching();

// ---- Threads (thread_ownership.cpp) -------------------------------------------------------

// Starts a thread whose stack reserves `stackSize` bytes (at least the OS's least) and that
// calls launch->body(launch->argument); false when none was started, its error recorded for
// LastError(). `launch` stays put until JoinThread.
bool StartThread(const Thread::Launch* launch, size_t stackSize, uintptr_t* handle);
// Waits for a started thread to end and releases what held it.
void JoinThread(uintptr_t handle);

// ---- Processes (temporary_names.cpp) ------------------------------------------------------

// This host's name as the OS gives it (gethostname, GetComputerNameExW's DNS host name as
// UTF-8); empty if the OS cannot tell.
std::string HostName();
// This process's id.
uint32_t ProcessId();
// Whether no process of this id runs on this host: kill(id, 0) fails with ESRCH, or
// OpenProcess with ERROR_INVALID_PARAMETER. A process this one may not ask about runs.
bool ProcessIsGone(uint32_t id);

// ---- Shared libraries ---------------------------------------------------------------------

// Loads the library at exactly this full path, or returns null (Windows records why).
void* OpenLibrary(std::u16string_view fullPath);
// Unloads a library OpenLibrary loaded.
void CloseLibrary(void* library);
// Address of the export with this name in a loaded library, or null.
void* LibraryExport(void* library, const char* name);

}  // namespace tavelin::platform::os
