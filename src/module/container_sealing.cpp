#include "module/container_sealing.h"

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "module/piecewise_cipher.h"
#include "platform/platform.h"

namespace tavelin {
namespace {

uint32_t PrefixChecksum(const std::vector<uint8_t>& prefix) {
  return format::GetUint32(prefix.data() + format::kCrcOffset);
}

uint32_t PrefixSize(const std::vector<uint8_t>& prefix) {
  return static_cast<uint32_t>(prefix.size());
}

void StoreChecksum(std::vector<uint8_t>& prefix, uint32_t crc) {
  format::PutUint32(prefix.data() + format::kCrcOffset, crc);
}

Sealing SealWhole(const char16_t* source, const uint8_t key[kFileKeySize],
                  std::vector<uint8_t>& prefix, const char16_t* target) {
  SecureBuffer ciphertext;
  uint32_t cipherLength = 0;
  if (!EncryptFileToBuffer(source, PrefixSize(prefix), key, &ciphertext, &cipherLength)) {
    return Sealing::kContentFailed;
  }
  StoreChecksum(prefix, ContainerCrc(PrefixChecksum(prefix), ciphertext.Data(), cipherLength));
  platform::TargetWriter out = platform::TargetWriter::Open(target, {});
  if (!out.IsOpen()) return Sealing::kTargetNotCreated;
  const bool written = out.Write(prefix.data(), static_cast<uint32_t>(prefix.size())) &&
                       out.Write(ciphertext.Data(), cipherLength) && out.Commit();
  return written ? Sealing::kDone : Sealing::kTargetNotWritten;
}

// The target is opened first so the pieces can go straight into it; a target that cannot
// be written is reported only after the content, as the whole-file steps report it.
Sealing SealInPieces(const char16_t* source, const uint8_t key[kFileKeySize],
                     std::vector<uint8_t>& prefix, const char16_t* target) {
  platform::TargetWriter out = platform::TargetWriter::Open(target, {});
  const bool opened = out.IsOpen();
  out.Write(prefix.data(), static_cast<uint32_t>(prefix.size()));
  uint32_t crc = PrefixChecksum(prefix);
  const bool encrypted =
      EncryptFileInPieces(source, PrefixSize(prefix), key, [&](const uint8_t* data, uint32_t size) {
    crc = ContainerCrc(crc, data, size);
    out.Write(data, size);
  });
  if (!encrypted) return Sealing::kContentFailed;
  if (!opened) return Sealing::kTargetNotCreated;
  // The header last, now that the checksum over everything behind it is known.
  StoreChecksum(prefix, crc);
  const bool written =
      out.Seek(0) && out.Write(prefix.data(), format::kHeaderSize) && out.Commit();
  return written ? Sealing::kDone : Sealing::kTargetNotWritten;
}

}  // namespace

Sealing SealIntoContainer(const char16_t* source, const uint8_t key[kFileKeySize],
                          std::vector<uint8_t> prefix, const char16_t* target, bool inPieces) {
  return inPieces ? SealInPieces(source, key, prefix, target)
                  : SealWhole(source, key, prefix, target);
}

}  // namespace tavelin
