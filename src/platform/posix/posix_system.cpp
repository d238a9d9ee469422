// Native system information and file-system redirection where Windows is absent (there is
// no 32-bit view of a 64-bit system to step out of), and the console for host programs.
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace tavelin::platform {

bool NativeSystemIs64Bit() { return false; }

FileSystemRedirectionOff::FileSystemRedirectionOff(bool nativeSystemIs64Bit)
    : nativeSystemIs64Bit_(nativeSystemIs64Bit) {}

FileSystemRedirectionOff::FileSystemRedirectionOff(FileSystemRedirectionOff&& other) noexcept
    : nativeSystemIs64Bit_(other.nativeSystemIs64Bit_) {}

FileSystemRedirectionOff& FileSystemRedirectionOff::operator=(
    FileSystemRedirectionOff&& other) noexcept {
  nativeSystemIs64Bit_ = other.nativeSystemIs64Bit_;
  return *this;
}

FileSystemRedirectionOff::~FileSystemRedirectionOff() = default;

void FileSystemRedirectionOff::Restore() {}

void FileSystemRedirectionOff::Release() {}

// ---- Console (host programs) --------------------------------------------------------------

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::u16string ProgramFileName() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return AnsiToWide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// ---- End of console -----------------------------------------------------------------------

}  // namespace tavelin::platform
