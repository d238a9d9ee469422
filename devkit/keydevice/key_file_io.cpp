#include "key_file_io.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "ipk2qzt_errors.h"

namespace ipk2qzt {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

int32_t ReadKeyFile(const char* path, size_t maximumSize, std::vector<uint8_t>& out) {
  if (path == nullptr || *path == '\0') return IPK_ERR_BAD_ARGUMENT;
  // fopen takes narrow paths in the ANSI code page on Windows, as the callers pass them.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return IPK_ERR_FILE_MISSING;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > maximumSize) return IPK_ERR_FILE_MALFORMED;
    if (n < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return IPK_ERR_FILE_UNREADABLE;
  out = std::move(bytes);
  return IPK_OK;
}

}  // namespace ipk2qzt
