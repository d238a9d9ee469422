// Loaded with LD_PRELOAD into a host, it makes the file system seem to have no unnamed
// files, as FAT, SMB shares and many FUSE mounts have none: an open that asks for one
// (O_TMPFILE) fails with EOPNOTSUPP, as there; every other open goes through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int Refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

static int Forward(const char* name, int folder, const char* path, int flags, va_list args) {
  const OpenAt next = (OpenAt)dlsym(RTLD_NEXT, name);
  // The mode is there only when the flags ask for one.
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  return next(folder, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  if (Refused(flags)) return -1;
  va_list args;
  va_start(args, flags);
  const int fd = Forward("openat", folder, path, flags, args);
  va_end(args);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  if (Refused(flags)) return -1;
  va_list args;
  va_start(args, flags);
  const int fd = Forward("openat64", folder, path, flags, args);
  va_end(args);
  return fd;
}
