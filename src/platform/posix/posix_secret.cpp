// Secrets in files that only their owner may read: POSIX offers no per-machine encryption
// service, so the file's permissions are the protection, and a file others can read or
// write, or one another user owns, is refused rather than trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ansi_text.h"
#include "platform/host_services.h"
#include "platform/os_calls.h"
#include "platform/posix/posix_error.h"
#include "platform/secrets.h"
#include "platform/secure_wipe.h"
#include "platform/target_writer.h"

namespace tavelin::platform {

using posix::RecordError;

std::string ProtectedSecretFileName(const char* name) { return name; }

SecretStatus ReadProtectedSecret(const std::string& path, uint8_t* out, size_t capacity,
                                 size_t* length) {
  // Non-blocking: a FIFO or a device in the file's place answers the open at once rather
  // than waiting for a writer or a carrier, and is then refused by its type unread. A
  // symbolic link is refused, as the file it names could be anyone's.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    RecordError();
    return errno == ENOENT ? SecretStatus::kMissing : SecretStatus::kUnreadable;
  }
  struct stat info;
  SecretStatus status = SecretStatus::kOk;
  if (::fstat(fd, &info) != 0) {
    RecordError();
    status = SecretStatus::kUnreadable;
  } else if (!S_ISREG(info.st_mode)) {
    status = SecretStatus::kNotRegularFile;
  } else if (info.st_uid != ::geteuid()) {
    // Only its owner may read it, and that owner must be whoever runs the system: a file
    // another user left, even with the right mode, is not this user's secret.
    status = SecretStatus::kForeignOwner;
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    status = SecretStatus::kTooOpen;
  }
  // One byte more than the caller can take tells a secret that is too long.
  uint8_t buffer[256];
  uint32_t got = 0;
  if (status == SecretStatus::kOk && !os::ReadUpTo(fd, buffer, sizeof buffer, &got)) {
    RecordError();
    status = SecretStatus::kUnreadable;
  }
  ::close(fd);
  // A setting written by hand may end with a line end; it is not part of the secret.
  while (status == SecretStatus::kOk && got > 0 &&
         (buffer[got - 1] == '\n' || buffer[got - 1] == '\r')) {
    --got;
  }
  if (status == SecretStatus::kOk && got > capacity) status = SecretStatus::kTooLong;
  if (status == SecretStatus::kOk) {
    std::memcpy(out, buffer, got);
    *length = got;
  }
  SecureWipe(buffer, sizeof buffer);
  return status;
}

bool WriteProtectedSecret(const std::string& path, const uint8_t* secret, size_t length) {
  // Owner-only from the start, and named only once it is whole.
  TargetWriter out = TargetWriter::Open(AnsiToWide(path), {.ownerOnly = true});
  return out.IsOpen() && out.Write(secret, static_cast<uint32_t>(length)) && out.Commit();
}


SecretStatus ReadProtectedSecret(std::u16string_view path, uint8_t* out, size_t capacity,
                                 size_t* length) {
  return ReadProtectedSecret(posix::ToFileSystemPath(path), out, capacity, length);
}

bool WriteProtectedSecret(std::u16string_view path, const uint8_t* secret, size_t length) {
  return WriteProtectedSecret(posix::ToFileSystemPath(path), secret, length);
}

}  // namespace tavelin::platform
