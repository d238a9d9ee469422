// POSIX: opened non-blocking, so that a FIFO or a device in a key file's place can't hold
// the call, and read only when fstat says it is a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ipk2qzt_errors.h"
#include "key_file_io.h"

namespace ipk2qzt::key_file {

int32_t OpenFile::Open(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return IPK_ERR_FILE_MISSING;
  handle_ = fd;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return IPK_ERR_FILE_UNREADABLE;
  return IPK_OK;
}

int64_t OpenFile::Read(uint8_t* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

OpenFile::~OpenFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace ipk2qzt::key_file
