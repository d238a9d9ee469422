// Files on POSIX. Host paths are UTF-16 and are converted to UTF-8 at each call.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/os_calls.h"
#include "platform/posix/posix_error.h"

namespace tavelin::platform {

using posix::RecordError;
using posix::ToFileSystemPath;

namespace {

intptr_t Opened(int fd) {
  if (fd < 0) {
    RecordError();
    return -1;
  }
  return fd;
}

}  // namespace

File File::OpenForRead(std::u16string_view path) {
  return OpenForReadAnsi(ToFileSystemPath(path));
}

File File::OpenForReadAnsi(const std::string& path) {
  // POSIX has no sharing modes: every reader shares with every other already. O_NONBLOCK
  // lets a FIFO without a writer open at once instead of waiting for one (and is cleared
  // again for the file that is kept); O_NOCTTY keeps a terminal named here from becoming
  // the process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return File(Opened(fd));
  File file(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    RecordError();
    return File();
  }
  // Only a regular file's size says what its reads give. A folder opens here but not on
  // Windows, and is refused as there; a FIFO, a device or a socket is no file to read.
  if (!S_ISREG(info.st_mode)) {
    RecordError(S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP);
    return File();
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    RecordError();
    return File();
  }
  return file;
}

File File::CreateReplacing(std::u16string_view path) {
  const std::string native = ToFileSystemPath(path);
  return File(Opened(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)));
}

namespace os {

bool ReadOnce(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
  ssize_t result;
  do {
    result = ::read(static_cast<int>(file), buffer, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return false;
  *got = static_cast<uint32_t>(result);
  return true;
}

bool ReadOnceAt(FileHandle file, uint64_t offset, void* buffer, uint32_t size, uint32_t* got) {
  ssize_t result;
  do {
    result = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) return false;
  *got = static_cast<uint32_t>(result);
  return true;
}

// A write past the process's file-size limit (RLIMIT_FSIZE) sends the writing thread
// SIGXFSZ, which ends the host at once, before the writer can remove what it began. Held off
// for the write, the signal leaves the write to fail with EFBIG, a failure like any other;
// one that this write raised is taken off the thread again, and the thread's mask restored.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    sigset_t pending;
    wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    held_ = pthread_sigmask(SIG_BLOCK, &signal_, &saved_) == 0;
  }
  ~FileSizeSignalHeld() {
    if (!held_) return;
    const int error = errno;
    sigset_t pending;
    if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
      const timespec now{};
      (void)sigtimedwait(&signal_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    errno = error;
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t signal_, saved_;
  bool wasPending_ = false;
  bool held_ = false;
};

bool WriteOnce(FileHandle file, const void* data, uint32_t size, uint32_t* wrote) {
  const FileSizeSignalHeld held;
  ssize_t result;
  do {
    result = ::write(static_cast<int>(file), data, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return false;
  *wrote = static_cast<uint32_t>(result);
  return true;
}

}  // namespace os

// pread leaves the descriptor's position alone, so the copy may share it.
File File::OpenAgainForRead() const {
  return File(Opened(::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0)));
}

bool File::Size64(uint64_t* size) {
  struct stat info;
  if (::fstat(static_cast<int>(handle_), &info) != 0) return RecordError();
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool File::Reserve(uint64_t size) {
  if (size == 0) return true;
  int result;
  do {
    result = ::fallocate(static_cast<int>(handle_), FALLOC_FL_KEEP_SIZE, 0,
                         static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  // Not recorded as the thread's last error: a hint not taken is no failure, and a later
  // failure's report must not show it.
  return result == 0;
}

bool File::Seek(uint64_t offset) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return RecordError();
  }
  return true;
}

bool File::Identity(FileIdentity* identity) {
  struct stat info;
  if (::fstat(static_cast<int>(handle_), &info) != 0) return RecordError();
  *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  const int result = ::close(static_cast<int>(handle_));
  handle_ = kInvalid;
  return result == 0 || RecordError();
}

bool RemoveFile(std::u16string_view path) {
  const std::string native = ToFileSystemPath(path);
  return ::unlink(native.c_str()) == 0 || RecordError();
}

bool PathExists(std::u16string_view path) { return PathExistsAnsi(ToFileSystemPath(path)); }

bool PathExistsAnsi(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace tavelin::platform
