// The log file of the POSIX build: UTF-8 paths, the library's folder found with dladdr.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "output_os.h"

namespace yaroutput {
namespace {

constexpr char kLogFileVariable[] = "YAROUTPUT_LOG";
constexpr char kDefaultLogFileName[] = "yaroutput.log";

// "yaroutput.log" beside this library; just the file name (the current folder) if the
// loader cannot tell where the library lies.
std::string DefaultLogFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&AppendToLogFile), &info) == 0 ||
      info.dli_fname == nullptr) {
    return kDefaultLogFileName;
  }
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  return path + kDefaultLogFileName;
}

std::string LogFilePath() {
  const char* fromEnvironment = std::getenv(kLogFileVariable);
  if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
  return DefaultLogFilePath();
}

}  // namespace

void AppendToLogFile(std::string_view bytes) {
  // O_APPEND puts every write at the end as one step, whoever else appends to the file.
  const int fd = open(LogFilePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  close(fd);
}

}  // namespace yaroutput
