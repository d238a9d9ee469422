// Files: opening, reading and writing them, which file an open one is, and removing one.
// A read fills the caller's buffer unless the file ends first: the loop over the OS's read
// calls is here, so no caller needs one of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::platform {

// Whether a file or folder exists at the path.
bool PathExists(std::u16string_view path);
bool PathExistsAnsi(const std::string& path);

// Deletes a file; false if it could not be deleted (see LastError()).
bool RemoveFile(std::u16string_view path);

// Which file an open file is, whatever name it was opened by: two names of one file (a
// symbolic link, a hard link, another spelling of the path) give equal identities.
struct FileIdentity {
  uint64_t volume = 0;  // the device (POSIX) or the volume's serial number (Windows)
  uint64_t file = 0;    // the inode (POSIX) or the file index (Windows)
  bool operator==(const FileIdentity&) const = default;
};

// An open file. Move-only; closes itself when it goes out of scope. Every call but Reserve
// that returns false or a closed File leaves the OS's reason for LastError().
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
  // a handle that is not FILE_TYPE_DISK, ERROR_NOT_SUPPORTED). A closed File on failure.
  static File OpenForRead(std::u16string_view path);
  static File OpenForReadAnsi(const std::string& path);

  // Creates the file for writing, replacing any existing file, shared with nobody.
  static File CreateReplacing(std::u16string_view path);

  bool IsOpen() const { return handle_ != kInvalid; }

  // Reads `size` bytes from the current position into `buffer`, as many read calls as that
  // takes, and moves the position past them. On success *bytesRead is `size` unless the file
  // ended first: then it is what was left (0 at or past the end). False when a read call
  // fails; *bytesRead then counts the bytes read before it.
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);

  // The same from `offset` bytes after the start, whatever the position: `size` bytes unless
  // the file ends first. The position is left unspecified (Windows moves it, POSIX does
  // not): a Read after it seeks first. One thread at a time reads a File: another thread
  // reads through a copy of its own (OpenAgainForRead).
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size, uint32_t* bytesRead);

  // Another handle to this same open file, whatever has become of its name since, for ReadAt
  // on another thread that need not wait for this handle's reads: Windows serialises every
  // call on a handle opened without overlapped I/O, so the copy gets a file object of its
  // own (ReOpenFile); POSIX duplicates the descriptor. A closed File on failure.
  File OpenAgainForRead() const;

  // Writes all `size` bytes at the current position, as many write calls as that takes.
  // False when a write call fails or moves nothing (EIO, ERROR_WRITE_FAULT); how many bytes
  // went before it is not said.
  bool Write(const void* data, uint32_t size);

  // The file's size. Size32 fails for a file of 4 GiB or more rather than cutting it
  // (EFBIG, ERROR_FILE_TOO_LARGE).
  bool Size64(uint64_t* size);
  bool Size32(uint32_t* size);

  // Moves the position to `offset` bytes from the start.
  bool Seek(uint64_t offset);

  // Asks the file system for room for `size` bytes from the start, without changing the
  // file's size, which still grows only as bytes are written: Linux allocates the blocks at
  // once (fallocate, FALLOC_FL_KEEP_SIZE), so that writing does not reserve them page by
  // page (bench/README.md, "The platform layer's figures"). A hint: false where the file
  // system cannot, and always on Windows; a hint not taken records no error.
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

}  // namespace tavelin::platform
