#include "module/protection_check.h"

#include <cstdint>

#include "format/container_layout.h"
#include "log/log_texts.h"
#include "platform/files.h"

namespace tavelin {

bool DataIsEncrypt(const char16_t* path) {
  if (path == nullptr || !platform::PathExists(path)) return false;

  platform::File file = platform::File::OpenForRead(path);
  if (!file.IsOpen()) {
    Log(log_text::kProtectionCheckOpenFailed);
    return false;
  }
  uint8_t header[format::kHeaderSize] = {};
  uint32_t got = 0;
  if (!file.Read(header, sizeof header, &got) || got < sizeof header) {
    Log(log_text::kProtectionCheckShortRead);
    return false;
  }
  // Version and checksum are the reading operations' concern, not this test's.
  return header[format::kMagicOffset] == format::kMagic;
}

}  // namespace tavelin
