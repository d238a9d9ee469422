#include "key_file_io.h"

#include <utility>

#include "ipk2qzt_errors.h"

namespace ipk2qzt {

int32_t ReadKeyFile(const char* path, size_t maximumSize, std::vector<uint8_t>& out) {
  if (path == nullptr || *path == '\0') return IPK_ERR_BAD_ARGUMENT;
  key_file::OpenFile file;
  if (const int32_t opened = file.Open(path); opened != IPK_OK) return opened;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    const int64_t n = file.Read(chunk, sizeof chunk);
    if (n < 0) return IPK_ERR_FILE_UNREADABLE;
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > maximumSize) return IPK_ERR_FILE_MALFORMED;
  }
  out = std::move(bytes);
  return IPK_OK;
}

}  // namespace ipk2qzt
