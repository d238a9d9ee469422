// The file fingerprint: the MD5 of a file as 32 lowercase hexadecimal characters. Version-1
// containers take their file key from the fingerprint of the signing enterprise's
// public-key file and sign that same fingerprint, so both installations must compute it
// byte for byte alike: the sizes and sample positions below are part of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/md5.h"
#include "platform/files.h"
#include "platform/native_system.h"

namespace tavelin::crypto {

inline constexpr size_t kFingerprintSize = 32;        // hex characters, no terminator
inline constexpr uint64_t kFingerprintMinSize = 512;  // smaller files have no fingerprint
inline constexpr uint32_t kFingerReadBufferSize = 4096;
// Files up to this size are hashed whole; larger ones from kFingerSampleCount samples.
inline constexpr uint64_t kFingerWholeFileLimit = 20 * 1024 * 1024;
inline constexpr uint32_t kFingerSampleSize = 1024 * 1024;
inline constexpr uint32_t kFingerSampleCount = 20;

// Whether the machine runs 64-bit Windows (also when this process is 32-bit). The OS is
// asked on the first call only; every later call, from any thread, gets that answer.
bool Is64BitWindows();

// Switches WOW64 file-system redirection off for its lifetime when Is64BitWindows(), so a
// 32-bit process reads the file a path names in the system folder, not its 32-bit twin.
// Does nothing on 32-bit Windows and where Windows is absent.
class CWow64FsGuard {
 public:
  CWow64FsGuard() : redirection_(Is64BitWindows()) {}
  CWow64FsGuard(const CWow64FsGuard&) = delete;
  CWow64FsGuard& operator=(const CWow64FsGuard&) = delete;

  // Whether this guard has redirection switched off right now.
  bool IsDisabled() const { return redirection_.IsOff(); }

 private:
  platform::FileSystemRedirectionOff redirection_;
};

// Computes fingerprints. One object fingerprints one file at a time; it may be reused.
class CFileFinger {
 public:
  CFileFinger();
  CFileFinger(const CFileFinger&) = delete;
  CFileFinger& operator=(const CFileFinger&) = delete;
  virtual ~CFileFinger();

  // Fingerprints the file at `path` (narrow, ANSI code page), or the file already open in
  // this object. On success copies the 32 characters into `out` and returns true; on any
  // failure returns false and leaves `out` untouched. The file is closed on return.
  bool GetFileInfo(const char* path, uint8_t out[kFingerprintSize]);

  // The same for a file its caller opened (by a path the ANSI code page cannot spell, say):
  // `file` is fingerprinted and closed, and `path` only names it in the debugger trace.
  // False, with `out` untouched, when `file` is not open.
  bool GetFileInfo(platform::File file, const char* path, uint8_t out[kFingerprintSize]);

  // Fingerprints the open file, taking `size` as its size: the whole file up to
  // kFingerWholeFileLimit bytes, otherwise the first and the last MiB and 18 inner MiB
  // samples at i * step MiB (i = 1..18, step = whole MiBs / 20), hashed in that order.
  // Returns false for a size under kFingerprintMinSize (with `hex` emptied) and when any
  // sample cannot be read in full; `hex` is set only on success.
  bool GetMyMd5(std::string& hex, uint64_t size);

  // Feeds `length` bytes of the open file from `offset` into the digest, through `buffer`
  // (kFingerReadBufferSize bytes, zeroed before each piece). Only the bytes each read
  // returns are hashed; a read that returns none (the file ends early) fails.
  bool ReadRange(uint8_t* buffer, uint32_t length, uint64_t offset);

  // Finishes the digest and writes it as 32 lowercase hexadecimal characters; the digest
  // state is cleared. Returns whether the text is non-empty.
  bool Md5Hex(std::string& hex);

 protected:
  // The file being fingerprinted; closed when none is.
  platform::File file_;

 private:
  Md5 md5_;
  uint8_t padding_[kMd5BlockSize];
};

// The debugger-output line for a fingerprint produced from `path`, formatted into 300
// bytes as the fingerprint's trace always has been: anything past 299 characters is cut.
std::string FingerprintDebugLine(const char* path, const std::string& hex);

}  // namespace tavelin::crypto
