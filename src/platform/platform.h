// The operating-system services the system needs, as a handful of free functions and small
// move-only handles. Exactly one implementation is compiled into a build: win32/ or posix/.
// Nothing above this layer includes an OS header or sees an OS type.
//
// Text conventions at this boundary:
//   - Paths from the host are UTF-16 (`std::u16string_view`, NUL-free).
//   - Narrow strings are in the "ANSI code page": the system's ANSI code page on Windows,
//     UTF-8 on POSIX. Narrow paths (configuration and key files) use it.
//   - Wide text for logging is `wchar_t` (UTF-16 on Windows, UTF-32 on POSIX).
// What only the host programs and the tests ask of the OS is in host_services.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavelin::platform {

// The OS of the build: whether it is Windows, and the separator of its paths.
#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr char kPathSeparator = '\\';
inline constexpr char16_t kWidePathSeparator = u'\\';
#else
inline constexpr bool kWindows = false;
inline constexpr char kPathSeparator = '/';
inline constexpr char16_t kWidePathSeparator = u'/';
#endif

// ---- Errors -------------------------------------------------------------------------------

// The OS error code of the most recent failed call of this layer on the calling thread
// (GetLastError() on Windows, errno on POSIX). Each implementation records it in one place.
uint32_t LastError();

// ---- Module identity and process hooks ----------------------------------------------------

// Called by the platform's process-attach and process-detach notifications of the system
// library (DllMain on Windows, a library constructor/destructor on POSIX). Implemented by
// the module layer; the platform calls them only from the shared library's hook unit.
void OnProcessAttach();
void OnProcessDetach();

// Full path of the module (shared library or program) that contains this layer, as UTF-16,
// whatever its length. Empty if the OS cannot tell.
std::u16string OwnModuleFileName();

// Converts UTF-16 to the ANSI code page. Characters the code page lacks become its default
// character. Returns an empty string for empty input or when conversion fails.
std::string WideToAnsi(std::u16string_view text);

// Converts the ANSI code page to UTF-16 (for building host-side paths from narrow ones).
std::u16string AnsiToWide(std::string_view text);

// The file name of a shared library of this platform: "name.dll" on Windows, "libname.so"
// on POSIX.
std::u16string SharedLibraryFileName(std::u16string_view baseName);

// ---- Paths --------------------------------------------------------------------------------

// Whether a file or folder exists at the path.
bool PathExists(std::u16string_view path);
bool PathExistsAnsi(const std::string& path);

// ---- Files --------------------------------------------------------------------------------

// Which file an open file is, whatever name it was opened by: two names of one file (a
// symbolic link, a hard link, another spelling of the path) give equal identities.
struct FileIdentity {
  uint64_t volume = 0;  // the device (POSIX) or the volume's serial number (Windows)
  uint64_t file = 0;    // the inode (POSIX) or the file index (Windows)
  bool operator==(const FileIdentity&) const = default;
};

// An open file. Move-only; closes itself when it goes out of scope.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing regular file for reading, letting others read it at the same time.
  // Anything else is refused without waiting on it: a folder (EISDIR; Windows refuses it
  // at the open), a FIFO, a device or a socket (ENOTSUP, or the open's own error; Windows:
  // a handle that is not FILE_TYPE_DISK, ERROR_NOT_SUPPORTED). Returns a closed File on
  // failure (see LastError()).
  static File OpenForRead(std::u16string_view path);
  static File OpenForReadAnsi(const std::string& path);

  // Creates the file for writing, replacing any existing file, shared with nobody.
  static File CreateReplacing(std::u16string_view path);

  bool IsOpen() const { return handle_ != kInvalid; }

  // Reads up to `size` bytes at the current position. Returns false only when the read
  // call itself fails; *bytesRead (possibly fewer than asked, 0 at the end) on success.
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);

  // Reads up to `size` bytes from `offset` bytes after the start, whatever the position,
  // as Read does (false only when a read call fails; *bytesRead fewer than asked at the
  // end, 0 at or past it). The position is left unspecified (Windows moves it, POSIX does
  // not): a Read after it seeks first. One thread at a time reads a File: another thread
  // reads through a copy of its own (OpenAgainForRead).
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size, uint32_t* bytesRead);

  // Another handle to this same open file, whatever has become of its name since, for ReadAt
  // on another thread that need not wait for this handle's reads: Windows serialises every
  // call on a handle opened without overlapped I/O, so the copy gets a file object of its
  // own (ReOpenFile); POSIX duplicates the descriptor. A closed File on failure (see
  // LastError()).
  File OpenAgainForRead() const;

  // Writes `size` bytes at the current position. Returns false when the call fails or
  // writes fewer bytes than asked.
  bool Write(const void* data, uint32_t size);

  // The file's size. Size32 fails for a file of 4 GiB or more rather than cutting it.
  bool Size64(uint64_t* size);
  bool Size32(uint32_t* size);

  // Moves the position to `offset` bytes from the start.
  bool Seek(uint64_t offset);

  // Asks the file system for room for `size` bytes from the start, without changing the
  // file's size, which still grows only as bytes are written. Linux allocates the blocks at
  // once (fallocate, FALLOC_FL_KEEP_SIZE): writing 1 GiB into a new file then took 113 ms
  // against 168 ms without, the blocks being no longer reserved page by page as they are
  // written. Windows: nothing (false). False also where the file system cannot.
  bool Reserve(uint64_t size);

  // Closes the file; returns false if the OS reports a failure (for a written file that
  // can mean lost data). Closing a closed File does nothing and returns true.
  bool Close();

  // Which file this is (see FileIdentity).
  bool Identity(FileIdentity* identity);

 private:
  friend class TargetWriter;
  using Handle = intptr_t;
  static constexpr Handle kInvalid = -1;
  explicit File(Handle handle) : handle_(handle) {}
  Handle handle_ = kInvalid;
};

// ---- Targets ------------------------------------------------------------------------------

// The new content of the file that a target path names, written where nobody sees it and
// put in that file's place whole, in one step, by Commit(). Until then the target is as it
// was; abandoning the writer (a failure, or the process's end at any moment) leaves the
// folder as it was.
//
//   - The content has no name while it is written: an unnamed file in the target's folder
//     (POSIX O_TMPFILE), or a file marked for deletion on close (Windows), named only at
//     Commit(). Where the file system refuses that, a temporary file in the folder that only
//     its owner may open, removed on every failure.
//   - The target is the file the path names: a symbolic link is followed to the file it
//     points to (or would create), and the link stays. POSIX: in a folder that is sticky
//     and world-writable (/tmp), only a link of the caller's (effective user) or of the
//     folder's owner is followed; another's is refused (EACCES), as the kernel's
//     protected_symlinks rule refuses it. This writer applies that rule, whatever the
//     kernel's setting, to the links at the end of the path, which it reads itself; links
//     among the folders on the way the kernel follows, by its own fs.protected_symlinks.
//     Windows: the system itself decides at the open whether a reparse point may be followed.
//   - An existing target must be a file the caller could open for writing; a folder, a
//     device, a read-only file or one in a folder the caller may not write is refused.
//   - A replaced file keeps its permissions, and its owner and group where the process may
//     set them (POSIX), or its access list, owner and group where the process may set them,
//     attributes and creation time (Windows: copied onto the new file, which then replaces
//     the old one in one rename: by handle with POSIX semantics where the system has them,
//     Windows 10 1607 and later on NTFS, which replaces a file another program holds open
//     with delete sharing; else MoveFileExW with MOVEFILE_REPLACE_EXISTING, which refuses
//     it).
//     A new target gets what any new file in its folder gets.
//   - A replaced file's new content reaches the disk before it takes the old file's place,
//     and (POSIX) so does the folder afterwards: a power loss leaves the old file or the new.
//     A new target is not flushed.
// Replacing a file gives the path a new file: other hard links keep the old content.
//
// A process's end can still leave a file behind in these moments: the named temporary file
// while it is written (a file system without unnamed files: FAT, exFAT, SMB shares, many FUSE
// and NFS mounts); POSIX, the unnamed file's moment under a temporary name between its link
// and the rename over a replaced target; Windows, the file from its creation to its deletion
// mark, and from clearing the mark to the rename. Such a file has a temporary name that says
// who made it, ".tavelin-<host>-<pid>-<n>.tmp" (temporary_names.h), and a process's first
// Open() into a folder removes from it such files of this host that no writer can still
// commit: regular files of the caller's alone, never a link or another user's file. POSIX: a
// writer holds an open file description lock (F_OFD_SETLK, a write lock) on its file from
// before its first byte until the name is gone, and a file goes only when the sweep can take
// that lock itself, the name's process is gone and the file has not changed for a minute
// (which covers the instant between creating and locking); so a live writer in any PID
// namespace, or on another machine where the file system passes such locks on, is never
// touched. Windows: a writer's file is open without delete sharing, which the sweep needs; one
// that it can open so goes when the name's process is gone.
//
// What remains: such a file stays until a process of this host that has not written into that
// folder yet writes there, and (POSIX) a minute has passed since it last changed; on a file
// system that takes no such locks it stays until removed by hand; where locks stay within each
// machine, a writer on another machine of this host name whose file has not changed for a
// minute can be taken for gone; on Windows, a folder shared by two systems of one host name
// (or two Wine prefixes of one machine, whose process ids are their own) can take a writer's
// file for a leftover in the moment between closing it and renaming it. A writer whose file
// was taken fails in Commit() with its target as it was.
//
// A write past the process's file-size limit fails with EFBIG (SIGXFSZ is held off during each
// write) rather than ending the process; nothing holds off SIGKILL or a power cut.
class TargetWriter {
 public:
  struct Options {
    // The open fails if the target is this file (by any name).
    const FileIdentity* notOver = nullptr;
    // POSIX: the new file may be read and written by its owner alone (mode 0600), whatever
    // the replaced file allowed. Windows keeps the folder's ACL.
    bool ownerOnly = false;
    // Write under a named temporary file, as where the file system has no unnamed files
    // (tests take that road on purpose).
    bool namedOnly = false;
  };

  TargetWriter();
  TargetWriter(TargetWriter&& other) noexcept;
  TargetWriter& operator=(TargetWriter&& other) noexcept;
  TargetWriter(const TargetWriter&) = delete;
  TargetWriter& operator=(const TargetWriter&) = delete;
  ~TargetWriter();

  // Prepares the new content of the target. Returns a writer that is not open (see
  // LastError()) when the target cannot be written as described above.
  static TargetWriter Open(std::u16string_view targetPath, const Options& options);

  bool IsOpen() const;

  // Writes at the current position. False if this or any earlier write failed or was short.
  bool Write(const void* data, uint32_t size);

  // Moves the position to `offset` bytes from the start of the new content.
  bool Seek(uint64_t offset);

  // Sets aside room for `size` bytes of new content before it is written, where the file
  // system can (File::Reserve). A hint: false when it was not done, and the writes then
  // succeed or fail on their own.
  bool Reserve(uint64_t size);

  // Puts the new content in the target's place. False, with the target as it was and
  // nothing left behind, if a write or any step of the replacement failed.
  bool Commit();

 private:
  struct State;  // what each OS needs to put the file in place
  struct StateDeleter {
    void operator()(State* state) const;  // where State is complete: in the OS's file
  };
  using StatePointer = std::unique_ptr<State, StateDeleter>;
  TargetWriter(StatePointer state, File file);
  // Declared first, so it goes last: the file is closed before its name is cleaned up.
  StatePointer state_;
  File file_;
  bool writesFailed_ = false;
};

// Deletes a file; false if it could not be deleted.
bool RemoveFile(std::u16string_view path);

// ---- Memory -------------------------------------------------------------------------------

// Asks the OS to back a large buffer with huge pages where it offers them (POSIX madvise;
// nothing on Windows, whose large pages need a privilege a host rarely holds).
void AdviseHugePages(void* data, size_t size);

// Zero-filled pages straight from the OS (mmap, VirtualAlloc), `size` bytes rounded up to
// whole pages, aligned to a page; null when the OS gives none. FreePages gives them back to
// the OS at once (with the same size), so memory nobody holds leaves the process instead of
// staying in the allocator's per-thread arenas.
void* AllocatePages(size_t size);
void FreePages(void* pages, size_t size);

// A seam for tests of what a failed allocation does. Every request for a large buffer (the
// content buffers, whole files) asks LargeAllocationGoesAhead() first; while a test has
// called FailLargeAllocation(n), the n-th such request from that call on (0: the next one,
// counted over every thread) is refused as the OS would refuse it, and the others go ahead.
// FailLargeAllocation(-1) refuses none again; LargeAllocationsCounted() says how many were
// asked since the last FailLargeAllocation.
void FailLargeAllocation(int64_t n);
uint64_t LargeAllocationsCounted();
bool LargeAllocationGoesAhead();

// ---- Waiting between threads --------------------------------------------------------------

// A lock and up to kConditions conditions that threads wait on, one for each kind of waiter,
// so that a change wakes only the threads it concerns: SRWLOCK and CONDITION_VARIABLE on
// Windows, whose waits Wine serves without a round trip through its server,
// std::mutex and std::condition_variable elsewhere. Not movable.
class Monitor {
 public:
  static constexpr unsigned kConditions = 3;

  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void Lock();
  void Unlock();
  // With the lock held: releases it while waiting on `condition` (below kConditions) and
  // holds it again on return. May return without a notification, so the caller waits in a
  // loop on its own condition.
  void Wait(unsigned condition = 0);
  // Wakes every thread waiting on `condition`; the lock need not be held.
  void NotifyAll(unsigned condition = 0);

  // Holds the lock for a scope.
  class Held {
   public:
    explicit Held(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
    ~Held() { monitor_.Unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    Monitor& monitor_;
  };

 private:
  struct State;  // the OS's lock and conditions, in storage_
  State& state();
  alignas(16) unsigned char storage_[256];
};

// ---- Threads of a call --------------------------------------------------------------------

// A helper thread that runs one function for the call that started it; it has ended when
// Join() returns or the Thread goes away, so none outlives its call. Its stack reserves
// kStackSize bytes: without a size, a thread reserves what the host program's image asks
// for, and a 32-bit host with many calls at once runs short of address space. Not movable:
// the new thread reads what to run from it.
class Thread {
 public:
  using Body = void (*)(void* argument);
  // What the new thread calls, for this layer's start routines.
  struct Launch {
    Body body = nullptr;
    void* argument = nullptr;
  };

  // Enough for a helper's work (no large locals, no recursion), with room for what the OS's
  // file calls and a sanitizer put on the stack.
  static constexpr size_t kStackSize = 256u << 10;

  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body(argument)` on a new thread; `body` must not throw. False, and `body` never
  // called, when the OS starts no thread (see LastError()), when a test refuses thread
  // starts (RefuseThreadStarts), or when this Thread is running one already.
  bool Start(Body body, void* argument);

  bool IsRunning() const { return running_; }

  // Waits until the body has returned; nothing when no thread is running.
  void Join();

 private:
  Launch launch_;
  uintptr_t handle_ = 0;  // pthread_t on POSIX, the thread's HANDLE on Windows
  bool running_ = false;
};

// A seam for tests of the paths that run without helper threads: while refused, every
// Thread::Start in the process fails as if the OS had started no thread.
void RefuseThreadStarts(bool refuse);

// ---- Private-profile (INI) lookup ---------------------------------------------------------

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

// ---- Shared libraries ---------------------------------------------------------------------

// A loaded shared library. Move-only; unloads itself unless Leak() was called.
class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // Loads the library at exactly this full path (no search). Returns an unloaded Library
  // on failure.
  static Library LoadByPath(std::u16string_view fullPath);

  bool IsLoaded() const { return handle_ != nullptr; }

  // Address of the export with this name, or null.
  void* Export(const char* name) const;

  // Keeps the library loaded for the rest of the process.
  void Leak() { handle_ = nullptr; }

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// ---- Protected secrets --------------------------------------------------------------------

// A small secret (the key container PIN) kept in a file as this platform protects such
// things. Windows: "<name>.dat", encrypted with DPAPI for the local machine. POSIX:
// "<name>", plain text that nobody but its owner may read or write.
std::string ProtectedSecretFileName(const char* name);

enum class SecretStatus {
  kOk,
  kMissing,         // no such file
  kUnreadable,      // the file could not be read or unprotected (see LastError())
  kNotRegularFile,  // a folder, pipe, device or socket is in the file's place (never waited on)
  kForeignOwner,    // POSIX: the file belongs to another user than the process's effective one
  kTooOpen,         // POSIX: others than the owner may read or write the file
  kTooLong,         // the secret is longer than the caller's buffer
};

// Reads the secret in the file at `path` into `out` (room for `capacity` bytes); on
// success *length bytes were stored. Every copy the call made on the way is wiped.
SecretStatus ReadProtectedSecret(const std::string& path, uint8_t* out, size_t capacity,
                                 size_t* length);
// The same with a UTF-16 path, for callers whose folders the ANSI code page may not carry.
SecretStatus ReadProtectedSecret(std::u16string_view path, uint8_t* out, size_t capacity,
                                 size_t* length);

// ---- Debugger output ----------------------------------------------------------------------

// One line to the system debugger output (OutputDebugString on Windows, syslog at debug
// priority on POSIX).
void DebugOutputAnsi(const char* text);
void DebugOutputWide(const wchar_t* text);

// ---- Native system and file-system redirection (file fingerprint) -------------------------

// Whether the machine's own processor architecture is 64-bit (x64 or Itanium), even when
// this process is 32-bit. Asks the OS on every call. False where Windows is absent.
bool NativeSystemIs64Bit();

// While alive, a 32-bit process on 64-bit Windows sees the real system folder instead of
// the redirected one. Move-only; restores redirection when it goes out of scope. Does
// nothing when constructed with false, on 32-bit Windows and where Windows is absent.
class FileSystemRedirectionOff {
 public:
  FileSystemRedirectionOff() = default;
  explicit FileSystemRedirectionOff(bool nativeSystemIs64Bit);
  FileSystemRedirectionOff(FileSystemRedirectionOff&& other) noexcept;
  FileSystemRedirectionOff& operator=(FileSystemRedirectionOff&& other) noexcept;
  FileSystemRedirectionOff(const FileSystemRedirectionOff&) = delete;
  FileSystemRedirectionOff& operator=(const FileSystemRedirectionOff&) = delete;
  ~FileSystemRedirectionOff();

  // Whether redirection is switched off by this guard right now.
  bool IsOff() const { return disabled_; }

 private:
  void Restore();
  void Release();

  // The POSIX build has no redirection and leaves these unused.
  bool nativeSystemIs64Bit_ = false;
  [[maybe_unused]] void* systemLibrary_ = nullptr;  // "Kernel32.dll" as loaded, or null
  [[maybe_unused]] void* disable_ = nullptr;  // its Wow64DisableWow64FsRedirection, or null
  [[maybe_unused]] void* revert_ = nullptr;   // its Wow64RevertWow64FsRedirection, or null
  [[maybe_unused]] void* savedValue_ = nullptr;  // the disable call's value, for the revert
  bool disabled_ = false;
};

// ---- End of native system and file-system redirection --------------------------------------

}  // namespace tavelin::platform
