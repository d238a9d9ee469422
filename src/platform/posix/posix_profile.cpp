#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/os_calls.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/profile_lookup.h"
#include "platform/profile.h"

namespace tavelin::platform {
namespace {

// The whole file, or nothing if it cannot be opened or read or is not a regular file.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.emplace();
    char chunk[4096];
    uint32_t got = 0;
    // A chunk that is not filled is the file's last. A failed read reports nothing: the
    // lookup gives the default, as for a missing file.
    do {
      if (!os::ReadUpTo(fd, chunk, sizeof chunk, &got)) {
        text.reset();
        break;
      }
      text->append(chunk, got);
    } while (got == sizeof chunk);
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string ReadProfileString(const std::string& path, const char* section, const char* key,
                              const char* defaultValue, uint32_t bufferSize) {
  // Read anew on every call: the file may have changed since the last lookup.
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return posix::ProfileDefault(defaultValue, bufferSize);
  return posix::LookUpProfileString(*text, section, key, defaultValue, bufferSize);
}

std::string ReadProfileString(std::u16string_view path, const char* section, const char* key,
                              const char* defaultValue, uint32_t bufferSize) {
  return ReadProfileString(posix::ToFileSystemPath(path), section, key, defaultValue, bufferSize);
}

}  // namespace tavelin::platform
