// Native system information and WOW64 file-system redirection on Windows. Both calls are
// looked up at run time: they are missing from older systems, and a 32-bit process on
// 32-bit Windows must not depend on them. Also memory and the program's file, for host
// programs.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_services.h"
#include "platform/memory.h"
#include "platform/native_system.h"
#include "platform/os_calls.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {

namespace {

using GetNativeSystemInfoFunction = void(WINAPI*)(LPSYSTEM_INFO);
using DisableRedirectionFunction = BOOL(WINAPI*)(PVOID*);
using RevertRedirectionFunction = BOOL(WINAPI*)(PVOID);

template <typename Function>
Function Resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

bool NativeSystemIs64Bit() {
  HMODULE kernel = LoadLibraryW(L"KERNEL32.dll");
  if (kernel == nullptr) {
    win32::RecordError();
    return false;
  }
  bool is64Bit = false;
  if (auto getNativeSystemInfo =
          Resolve<GetNativeSystemInfoFunction>(kernel, "GetNativeSystemInfo")) {
    SYSTEM_INFO info{};
    getNativeSystemInfo(&info);
    is64Bit = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
              info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
  }
  FreeLibrary(kernel);
  return is64Bit;
}

FileSystemRedirectionOff::FileSystemRedirectionOff(bool nativeSystemIs64Bit)
    : nativeSystemIs64Bit_(nativeSystemIs64Bit) {
  if (!nativeSystemIs64Bit_) return;
  HMODULE kernel = LoadLibraryW(L"Kernel32.dll");
  if (kernel == nullptr) {
    win32::RecordError();
    return;
  }
  systemLibrary_ = kernel;
  disable_ = reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection"));
  revert_ = reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection"));
  if (disable_ != nullptr) {
    auto disable = reinterpret_cast<DisableRedirectionFunction>(disable_);
    if (disable(&savedValue_)) {
      disabled_ = true;
    } else {
      win32::RecordError();
    }
  }
}

FileSystemRedirectionOff::FileSystemRedirectionOff(FileSystemRedirectionOff&& other) noexcept
    : nativeSystemIs64Bit_(other.nativeSystemIs64Bit_),
      systemLibrary_(other.systemLibrary_),
      disable_(other.disable_),
      revert_(other.revert_),
      savedValue_(other.savedValue_),
      disabled_(other.disabled_) {
  other.systemLibrary_ = other.disable_ = other.revert_ = other.savedValue_ = nullptr;
  other.disabled_ = false;
}

FileSystemRedirectionOff& FileSystemRedirectionOff::operator=(
    FileSystemRedirectionOff&& other) noexcept {
  if (this != &other) {
    Restore();
    Release();
    nativeSystemIs64Bit_ = other.nativeSystemIs64Bit_;
    systemLibrary_ = other.systemLibrary_;
    disable_ = other.disable_;
    revert_ = other.revert_;
    savedValue_ = other.savedValue_;
    disabled_ = other.disabled_;
    other.systemLibrary_ = other.disable_ = other.revert_ = other.savedValue_ = nullptr;
    other.disabled_ = false;
  }
  return *this;
}

FileSystemRedirectionOff::~FileSystemRedirectionOff() {
  Restore();
  Release();
}

void FileSystemRedirectionOff::Restore() {
  if (!nativeSystemIs64Bit_ || !disabled_ || revert_ == nullptr) return;
  auto revert = reinterpret_cast<RevertRedirectionFunction>(revert_);
  if (revert(savedValue_)) {
    disabled_ = false;
  } else {
    win32::RecordError();
  }
}

void FileSystemRedirectionOff::Release() {
  if (systemLibrary_ != nullptr) FreeLibrary(static_cast<HMODULE>(systemLibrary_));
  systemLibrary_ = disable_ = revert_ = nullptr;
}

// ---- Host programs ------------------------------------------------------------------------

void AdviseHugePages(void*, size_t) {}

void* AllocatePages(size_t size) {
  return VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE takes no size: the whole reservation goes.
void FreePages(void* pages, size_t) {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

uint64_t AddressableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) {
    win32::RecordError();
    return 0;
  }
  return std::min<uint64_t>(status.ullTotalVirtual, status.ullTotalPhys);
}

std::u16string ProgramFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      win32::RecordError();
      return {};
    }
    if (length < buffer.size()) return std::u16string(buffer.begin(), buffer.begin() + length);
    if (buffer.size() >= 32768 * 2) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// ---- End of host programs -----------------------------------------------------------------

namespace os {

std::string HostName() {
  wchar_t name[256] = {};
  DWORD length = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) return {};
  return WideToUtf8(std::u16string(name, name + length));
}

uint32_t ProcessId() { return GetCurrentProcessId(); }

bool ProcessIsGone(uint32_t id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process != nullptr) {
    CloseHandle(process);
    return false;
  }
  return GetLastError() == ERROR_INVALID_PARAMETER;
}

}  // namespace os

}  // namespace tavelin::platform
