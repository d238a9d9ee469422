// POSIX: libgcrypt's start opens one file, so one descriptor must be free.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "crypto_start.h"

namespace ipk2qzt {

bool CryptoCanStart() {
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    close(probe);
    return true;
  }
  // Only a full descriptor table is libgcrypt's fatal case; anything else it survives.
  return errno != EMFILE && errno != ENFILE;
}

}  // namespace ipk2qzt
