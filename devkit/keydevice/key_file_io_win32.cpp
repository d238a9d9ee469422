// Windows: a narrow path in the ANSI code page, as the callers pass it; read only when the
// handle is a file on a disk (not a pipe, a console or another device), and a folder is
// told from a missing file.
#include <windows.h>

#include "ipk2qzt_errors.h"
#include "key_file_io.h"

namespace ipk2qzt::key_file {

int32_t OpenFile::Open(const char* path) {
  // The sharing fopen gives: others may read and write the file meanwhile.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A folder can't be opened as a file; it is there, and is no key file.
    const DWORD attributes = GetFileAttributesA(path);
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? IPK_ERR_FILE_UNREADABLE : IPK_ERR_FILE_MISSING;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return IPK_ERR_FILE_UNREADABLE;
  }
  return IPK_OK;
}

int64_t OpenFile::Read(uint8_t* buffer, size_t size) {
  DWORD n = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(size), &n,
                nullptr)) {
    return -1;
  }
  return n;
}

OpenFile::~OpenFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace ipk2qzt::key_file
