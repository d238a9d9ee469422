// Files on Windows: the wide calls throughout, so no path is narrowed on the way.
#include <string>

#include "platform/files.h"
#include "platform/os_calls.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {

using win32::AsWide;
using win32::RecordError;

namespace {

HANDLE ToHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

intptr_t FromHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    RecordError();
    return -1;
  }
  return reinterpret_cast<intptr_t>(handle);
}

// Only a file on a disk has a size that says what its reads give: a pipe, a console or
// another device opened by its name is refused.
File OnlyDiskFile(File file, HANDLE handle) {
  if (!file.IsOpen() || GetFileType(handle) == FILE_TYPE_DISK) return file;
  file.Close();
  RecordError(ERROR_NOT_SUPPORTED);
  return File();
}

}  // namespace

File File::OpenForRead(std::u16string_view path) {
  const std::u16string terminated(path);
  const HANDLE handle = CreateFileW(AsWide(terminated), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return OnlyDiskFile(File(FromHandle(handle)), handle);
}

File File::OpenForReadAnsi(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return OnlyDiskFile(File(FromHandle(handle)), handle);
}

File File::CreateReplacing(std::u16string_view path) {
  const std::u16string terminated(path);
  return File(FromHandle(CreateFileW(AsWide(terminated), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

namespace os {

bool ReadOnce(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
  DWORD count = 0;
  if (!ReadFile(ToHandle(file), buffer, size, &count, nullptr)) return false;
  *got = count;
  return true;
}

// The handle is positioned, then read, rather than read with an OVERLAPPED offset: Wine
// queues a completion through its server for every read that names an OVERLAPPED, one call
// at a time for the whole process (bench/README.md, "The platform layer's figures"), and a
// File is read by one thread at a time anyway.
bool ReadOnceAt(FileHandle file, uint64_t offset, void* buffer, uint32_t size, uint32_t* got) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(ToHandle(file), distance, nullptr, FILE_BEGIN)) return false;
  return ReadOnce(file, buffer, size, got);
}

bool WriteOnce(FileHandle file, const void* data, uint32_t size, uint32_t* wrote) {
  DWORD count = 0;
  if (!WriteFile(ToHandle(file), data, size, &count, nullptr)) return false;
  *wrote = count;
  return true;
}

}  // namespace os

// Asks for no more than OpenForRead allowed others, so that it fits beside that handle.
File File::OpenAgainForRead() const {
  return File(FromHandle(ReOpenFile(ToHandle(handle_), GENERIC_READ, FILE_SHARE_READ, 0)));
}

bool File::Size64(uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(ToHandle(handle_), &value)) return RecordError();
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

// Not asked of Windows's file systems: what it would save there has not been measured.
bool File::Reserve(uint64_t) { return false; }

bool File::Seek(uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(ToHandle(handle_), distance, nullptr, FILE_BEGIN)) return RecordError();
  return true;
}

bool File::Identity(FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(ToHandle(handle_), &info)) return RecordError();
  *identity = {info.dwVolumeSerialNumber,
               (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  const bool closed = CloseHandle(ToHandle(handle_)) != 0;
  handle_ = kInvalid;
  return closed || RecordError();
}

bool RemoveFile(std::u16string_view path) {
  const std::u16string terminated(path);
  return DeleteFileW(AsWide(terminated)) != 0 || RecordError();
}

bool PathExists(std::u16string_view path) {
  const std::u16string terminated(path);
  return GetFileAttributesW(AsWide(terminated)) != INVALID_FILE_ATTRIBUTES;
}

bool PathExistsAnsi(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tavelin::platform
