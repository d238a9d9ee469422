// Reading and writing a File: the same on every OS, since only the one read or write call
// under the loop differs (os_calls.h). A call may move fewer bytes than asked; the loops
// go on until all are moved, the file ends, or a call fails.
#include "platform/files.h"
#include "platform/os_calls.h"

namespace tavelin::platform {

namespace os {
namespace {

// Calls `readOnce(done, at, left, &got)` until `size` bytes are in, the file ends (a call
// gives 0) or a call fails; `done` is the count so far, `at` where the next bytes go.
template <typename ReadOnceFrom>
bool ReadUntilFullOrEnd(void* buffer, uint32_t size, uint32_t* bytesRead,
                        ReadOnceFrom readOnce) {
  *bytesRead = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (*bytesRead < size) {
    uint32_t got = 0;
    if (!readOnce(*bytesRead, out + *bytesRead, size - *bytesRead, &got)) return false;
    if (got == 0) break;  // end of file
    *bytesRead += got;
  }
  return true;
}

}  // namespace

bool ReadUpTo(FileHandle file, void* buffer, uint32_t size, uint32_t* bytesRead) {
  return ReadUntilFullOrEnd(buffer, size, bytesRead,
                            [&](uint32_t, uint8_t* at, uint32_t left, uint32_t* got) {
                              return ReadOnce(file, at, left, got);
                            });
}

bool ReadUpToAt(FileHandle file, uint64_t offset, void* buffer, uint32_t size,
                uint32_t* bytesRead) {
  return ReadUntilFullOrEnd(buffer, size, bytesRead,
                            [&](uint32_t done, uint8_t* at, uint32_t left, uint32_t* got) {
                              return ReadOnceAt(file, offset + done, at, left, got);
                            });
}

}  // namespace os

bool File::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  return os::ReadUpTo(handle_, buffer, size, bytesRead) || os::RecordError();
}

bool File::ReadAt(uint64_t offset, void* buffer, uint32_t size, uint32_t* bytesRead) {
  return os::ReadUpToAt(handle_, offset, buffer, size, bytesRead) || os::RecordError();
}

bool File::Write(const void* data, uint32_t size) {
  const auto* in = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    uint32_t wrote = 0;
    if (!os::WriteOnce(handle_, in + done, size - done, &wrote)) return os::RecordError();
    // A write that moves nothing would move nothing again: the loop would never end.
    if (wrote == 0) return os::RecordNothingWritten();
    done += wrote;
  }
  return true;
}

bool File::Size32(uint32_t* size) {
  uint64_t full = 0;
  if (!Size64(&full)) return false;
  if (full > UINT32_MAX) return os::RecordFileTooLarge();
  *size = static_cast<uint32_t>(full);
  return true;
}

}  // namespace tavelin::platform
