#include "content/content_path.h"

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

uint32_t PrefixSize(const std::vector<uint8_t>& prefix) {
  return static_cast<uint32_t>(prefix.size());
}

void StoreChecksum(std::vector<uint8_t>& prefix, uint32_t crc) {
  format::PutUint32(prefix.data() + format::kCrcOffset, crc);
}

}  // namespace tavelin
