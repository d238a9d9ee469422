// The operating-system services the system needs, as a handful of free functions and small
// move-only handles. Exactly one implementation is compiled into a build: win32/ or posix/.
// Nothing above this layer includes an OS header or sees an OS type.
//
// Text conventions at this boundary:
//   - Paths from the host are UTF-16 (`std::u16string_view`, NUL-free).
//   - Narrow strings are in the "ANSI code page": the system's ANSI code page on Windows,
//     UTF-8 on POSIX. Narrow paths (configuration and key files) use it.
//   - Wide text for logging is `wchar_t` (UTF-16 on Windows, UTF-32 on POSIX).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr char16_t kWidePathSeparator = u'\\';
#else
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

// An open file. Move-only; closes itself when it goes out of scope.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file for reading, letting others read it at the same time.
  // Returns a closed File on failure (see LastError()).
  static File OpenForRead(std::u16string_view path);
  static File OpenForReadAnsi(const std::string& path);

  // Creates the file for writing, replacing any existing file, shared with nobody.
  static File CreateReplacing(std::u16string_view path);

  bool IsOpen() const { return handle_ != kInvalid; }

  // Reads up to `size` bytes at the current position. Returns false only when the read
  // call itself fails; *bytesRead (possibly fewer than asked, 0 at the end) on success.
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);

  // Writes `size` bytes at the current position. Returns false when the call fails or
  // writes fewer bytes than asked.
  bool Write(const void* data, uint32_t size);

  // The file's size. Size32 fails for a file of 4 GiB or more rather than cutting it.
  bool Size64(uint64_t* size);
  bool Size32(uint32_t* size);

  // Moves the position to `offset` bytes from the start.
  bool Seek(uint64_t offset);

  // Creates a new, empty file in the folder of `targetPath` under a name no other file
  // has, for writing a target before it is put in place with ReplaceFileWith().
  static File CreateTemporaryBeside(std::u16string_view targetPath, std::u16string* tempPath);

  // Closes the file; returns false if the OS reports a failure (for a written file that
  // can mean lost data). Closing a closed File does nothing and returns true.
  bool Close();

 private:
  using Handle = intptr_t;
  static constexpr Handle kInvalid = -1;
  explicit File(Handle handle) : handle_(handle) {}
  Handle handle_ = kInvalid;
};

// Puts the file at `sourcePath` in place of `targetPath` in one step, replacing an existing
// target. Both lie in the same folder.
bool ReplaceFileWith(std::u16string_view sourcePath, std::u16string_view targetPath);

// Deletes a file; false if it could not be deleted.
bool RemoveFile(std::u16string_view path);

// ---- Private-profile (INI) lookup ---------------------------------------------------------

// Looks up `key` in `section` of the INI file at `path` as GetPrivateProfileStringA does:
// names match regardless of case, the value is trimmed and unquoted, a missing file,
// section or key gives `defaultValue`, and the result is cut to `bufferSize` - 1 bytes.
// Reads the file anew on every call.
std::string ReadProfileString(const std::string& path, const char* section, const char* key,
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
  kMissing,     // no such file
  kUnreadable,  // the file could not be read or unprotected (see LastError())
  kTooOpen,     // POSIX: others than the owner may read or write the file
  kTooLong,     // the secret is longer than the caller's buffer
};

// Reads the secret in the file at `path` into `out` (room for `capacity` bytes); on
// success *length bytes were stored. Every copy the call made on the way is wiped.
SecretStatus ReadProtectedSecret(const std::string& path, uint8_t* out, size_t capacity,
                                 size_t* length);

// Writes the secret to the file at `path`, replacing it, protected as above.
bool WriteProtectedSecret(const std::string& path, const uint8_t* secret, size_t length);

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

  bool nativeSystemIs64Bit_ = false;
  void* systemLibrary_ = nullptr;  // the library loaded as "Kernel32.dll", or null
  void* disable_ = nullptr;        // its Wow64DisableWow64FsRedirection, or null
  void* revert_ = nullptr;         // its Wow64RevertWow64FsRedirection, or null
  void* savedValue_ = nullptr;     // what the disable call produced, for the revert call
  bool disabled_ = false;
};

// ---- End of native system and file-system redirection --------------------------------------

// ---- Console (host programs) --------------------------------------------------------------

// Whether the process's standard error is a terminal (a console on Windows), so that a host
// program may draw a progress line there. False when it is redirected to a file or a pipe.
bool StandardErrorIsTerminal();

// Full path of the running program's file (not of a library), as UTF-16; empty if the OS
// cannot tell. Unlike OwnModuleFileName it does not depend on how the program was started.
std::u16string ProgramFileName();

// ---- End of console -----------------------------------------------------------------------

}  // namespace tavelin::platform
