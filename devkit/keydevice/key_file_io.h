// Whole-file reads of the device's key files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ipk2qzt {

// Reads the file at `path` (narrow, in the ANSI code page on Windows). IPK_OK,
// IPK_ERR_FILE_MISSING when it can't be opened, IPK_ERR_FILE_UNREADABLE when it is not a
// regular file (a folder, a pipe, a device: refused at once, never waited on) or reading
// fails, IPK_ERR_FILE_MALFORMED when it is longer than `maximumSize` (no key file is).
int32_t ReadKeyFile(const char* path, size_t maximumSize, std::vector<uint8_t>& out);

// One platform's side of ReadKeyFile (key_file_io_<os>.cpp).
namespace key_file {
class OpenFile {
 public:
  // Opens without waiting, and only a regular file: IPK_OK, IPK_ERR_FILE_MISSING or
  // IPK_ERR_FILE_UNREADABLE.
  int32_t Open(const char* path);
  // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 when reading fails.
  int64_t Read(uint8_t* buffer, size_t size);
  ~OpenFile();

 private:
  intptr_t handle_ = -1;
};
}  // namespace key_file

}  // namespace ipk2qzt
