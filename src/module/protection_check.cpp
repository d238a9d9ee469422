#include "module/protection_check.h"

#include <cstdint>

#include "format/container_layout.h"
#include "module/log_channel.h"
#include "module/messages.h"
#include "platform/platform.h"

namespace tavelin {

bool DataIsEncrypt(const char16_t* path) {
  if (path == nullptr || !platform::PathExists(path)) return false;

  platform::File file = platform::File::OpenForRead(path);
  if (!file.IsOpen()) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kProtectionCheckOpenFailed);
    return false;
  }
  uint8_t header[format::kHeaderSize] = {};
  uint32_t got = 0;
  if (!file.Read(header, sizeof header, &got) || got < sizeof header) {
    TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kProtectionCheckShortRead);
    return false;
  }
  // Version and checksum are the reading operations' concern, not this test's.
  return header[format::kMagicOffset] == format::kMagic;
}

}  // namespace tavelin
