// Native system information and file-system redirection where Windows is absent: there is
// no 32-bit view of a 64-bit system to step out of, so the guard has nothing to switch.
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

}  // namespace tavelin::platform
