#include "crypto/file_finger.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/native_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tavelin::crypto {

bool Is64BitWindows() {
  // A function-local static: initialised once, and safely when threads race to be first.
  static const bool answer = platform::NativeSystemIs64Bit();
  return answer;
}

CFileFinger::CFileFinger() {
  std::memset(padding_, 0, sizeof padding_);
  padding_[0] = 0x80;
}

CFileFinger::~CFileFinger() = default;

std::string FingerprintDebugLine(const char* path, const std::string& hex) {
  char line[300];
  std::snprintf(line, sizeof line, "[rlk][demo][GetFileInfo][file :%s][md5:%s][sucess]\n",
                path != nullptr ? path : "", hex.c_str());
  return line;
}

bool CFileFinger::GetFileInfo(const char* path, uint8_t out[kFingerprintSize]) {
  CWow64FsGuard guard;
  bool ok = false;
  const bool noPath = path == nullptr || path[0] == '\0';
  if (!file_.IsOpen() && !noPath) file_ = platform::File::OpenForReadAnsi(path);
  uint64_t size = 0;
  if (file_.IsOpen() && file_.Size64(&size)) {
    std::string hex;
    ok = GetMyMd5(hex, size);
    if (ok && hex.size() <= kFingerprintSize) std::memcpy(out, hex.data(), hex.size());
    if (ok) platform::DebugOutputAnsi(FingerprintDebugLine(path, hex).c_str());
  }
  file_.Close();
  return ok;
}

bool CFileFinger::GetFileInfo(platform::File file, const char* path,
                              uint8_t out[kFingerprintSize]) {
  if (!file.IsOpen()) return false;
  file_ = std::move(file);
  return GetFileInfo(path, out);
}

bool CFileFinger::GetMyMd5(std::string& hex, uint64_t size) {
  md5_.Reset();
  if (size < kFingerprintMinSize) {
    hex.clear();
    platform::DebugOutputWide(L"[rlk][demo][GetMyMd5][error filesize small] \n");
    return false;
  }
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kFingerReadBufferSize]);
  if (buffer == nullptr) {
    platform::DebugOutputWide(L"[rlk][demo][GetMyMd5][Allocate Readbuffer fail] \n");
    return false;
  }
  std::memset(buffer.get(), 0, kFingerReadBufferSize);

  bool ok = true;
  if (size <= kFingerWholeFileLimit) {
    ok = ReadRange(buffer.get(), static_cast<uint32_t>(size), 0);
  } else {
    // The first MiB, the last MiB, then 18 inner MiB at multiples of the step. They never
    // overlap (the last inner one ends by m - 1 MiB for m >= 20 whole MiB); their order is
    // part of the fingerprint.
    const uint64_t step = size / kFingerSampleSize / kFingerSampleCount;
    ok = ReadRange(buffer.get(), kFingerSampleSize, 0) &&
         ReadRange(buffer.get(), kFingerSampleSize, size - kFingerSampleSize);
    for (uint32_t i = 1; ok && i <= kFingerSampleCount - 2; ++i) {
      ok = ReadRange(buffer.get(), kFingerSampleSize, i * step * kFingerSampleSize);
    }
  }
  if (ok) ok = Md5Hex(hex);
  return ok;
}

bool CFileFinger::ReadRange(uint8_t* buffer, uint32_t length, uint64_t offset) {
  if (!file_.IsOpen()) return false;
  uint32_t done = 0;
  uint64_t position = offset;
  for (;;) {
    std::memset(buffer, 0, kFingerReadBufferSize);
    const uint32_t remaining = length - done;
    if (remaining == 0) return true;
    const uint32_t wanted = std::min(remaining, kFingerReadBufferSize);
    if (!file_.Seek(position)) return false;
    uint32_t got = 0;
    if (!file_.Read(buffer, wanted, &got)) return false;
    // The file ended before its size said it would: it changed under us.
    if (got == 0) return false;
    md5_.Update(buffer, got);
    position += got;
    done += got;
  }
}

bool CFileFinger::Md5Hex(std::string& hex) {
  uint8_t digest[kMd5DigestSize];
  md5_.Final(digest, padding_);
  char text[2 * kMd5DigestSize + 1];
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  }
  hex.assign(text, 2 * kMd5DigestSize);
  return !hex.empty();
}

}  // namespace tavelin::crypto
