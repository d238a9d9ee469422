// The machine's own system beneath a 32-bit process, for the file fingerprint of a system
// library: whether it is 64-bit, and its real system folder.
#pragma once

namespace tavelin::platform {

// Whether the machine's own processor architecture is 64-bit (x64 or Itanium), even when
// this process is 32-bit. Asks the OS on every call. False where Windows is absent.
bool NativeSystemIs64Bit();

// While alive, a 32-bit process on 64-bit Windows sees the real system folder instead of
// the redirected one. Move-only; restores redirection when it goes out of scope. Does
// nothing when constructed with false, on 32-bit Windows and where Windows is absent.
class FileSystemRedirectionOff {
 public:
  FileSystemRedirectionOff() = default;
  explicit FileSystemRedirectionOff(bool nativeSystemIs64Bit);
  FileSystemRedirectionOff(FileSystemRedirectionOff&& other) noexcept;
  FileSystemRedirectionOff& operator=(FileSystemRedirectionOff&& other) noexcept;
  FileSystemRedirectionOff(const FileSystemRedirectionOff&) = delete;
  FileSystemRedirectionOff& operator=(const FileSystemRedirectionOff&) = delete;
  ~FileSystemRedirectionOff();

  // Whether redirection is switched off by this guard right now.
  bool IsOff() const { return disabled_; }

 private:
  void Restore();
  void Release();

  // The POSIX build has no redirection and leaves these unused.
  bool nativeSystemIs64Bit_ = false;
  [[maybe_unused]] void* systemLibrary_ = nullptr;  // "Kernel32.dll" as loaded, or null
  [[maybe_unused]] void* disable_ = nullptr;  // its Wow64DisableWow64FsRedirection, or null
  [[maybe_unused]] void* revert_ = nullptr;   // its Wow64RevertWow64FsRedirection, or null
  [[maybe_unused]] void* savedValue_ = nullptr;  // the disable call's value, for the revert
  bool disabled_ = false;
};

}  // namespace tavelin::platform
