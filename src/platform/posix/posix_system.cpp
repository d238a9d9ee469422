// Native system information and file-system redirection where Windows is absent (there is
// no 32-bit view of a 64-bit system to leave), and memory and the program's file for host
// programs.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <string>

#include "platform/ansi_text.h"
#include "platform/host_services.h"
#include "platform/memory.h"
#include "platform/native_system.h"
#include "platform/os_calls.h"

namespace tavelin::platform {

bool NativeSystemIs64Bit() { return false; }

FileSystemRedirectionOff::FileSystemRedirectionOff(bool nativeSystemIs64Bit)
    : nativeSystemIs64Bit_(nativeSystemIs64Bit) {}

// A plain copy will do: nothing is held, so the moved-from object has nothing to give up.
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

// ---- Host programs ------------------------------------------------------------------------

void AdviseHugePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  (void)::madvise(data, size, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void* AllocatePages(size_t size) {
  // mmap refuses a length of 0, so an empty request maps 1 byte and still gets a pointer of its
  // own.
  void* pages = ::mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, size_t size) {
  // The size must be the one given to AllocatePages; 0 becomes 1 here too, so the two calls match.
  if (pages != nullptr) ::munmap(pages, size == 0 ? 1 : size);
}

uint64_t AddressableMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Widened before multiplying, as the product can exceed a 32-bit long: 2097152 pages of 4096
  // bytes are 8 GiB, which a 32-bit process then reports as 4 GiB.
  const uint64_t physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // A 32-bit process has 4 GiB of addresses at most, whatever the machine holds.
  return sizeof(void*) == 4 ? std::min<uint64_t>(physical, uint64_t{1} << 32) : physical;
}

std::u16string ProgramFileName() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long path without saying so, so a full buffer may hold only part of it. A
    // 300-byte path fills the first 256 bytes and fits on the second pass, with 512.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return AnsiToWide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// ---- End of host programs -----------------------------------------------------------------

namespace os {

std::string HostName() {
  char name[256] = {};
  // The last byte is kept back and stays zero, so a name cut to fit is still terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

bool ProcessIsGone(uint32_t id) {
  // Signal 0 only asks whether the process exists. Failure with EPERM means it does, under another
  // user, so only ESRCH counts as gone. An id of 0 or above INT32_MAX would address process
  // groups, and gets false.
  return id != 0 && id <= INT32_MAX && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

}  // namespace os

}  // namespace tavelin::platform
