#include "module/content_path.h"

#include "crypto/cipher_probe.h"
#include "format/byte_order.h"
#include "format/container_layout.h"

namespace tavelin {

const ContentPath& ChosenContentPath() {
  static const ContentPath& chosen = KeyDeviceCipherIsBlockwise() ? PiecesPath() : WholePath();
  return chosen;
}

uint32_t PrefixChecksum(const std::vector<uint8_t>& prefix) {
  return format::GetUint32(prefix.data() + format::kCrcOffset);
}

void StoreChecksum(std::vector<uint8_t>& prefix, uint32_t crc) {
  format::PutUint32(prefix.data() + format::kCrcOffset, crc);
}

}  // namespace tavelin
