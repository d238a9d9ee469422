// Export encryption: a version-2 container that either enterprise can open with its own
// key container. The file key is random and is encrypted once to each enterprise.
#include <vector>

#include "config/cert_profile.h"
#include "crypto/key_device_link.h"
#include "format/container.h"
#include "interfaces/key_device.h"
#include "module/module_directory.h"
#include "module/operation_steps.h"
#include "module/operations.h"
#include "platform/secure_wipe.h"
#include "tavelin.h"

namespace tavelin {
namespace {

constexpr const OperationLines& kLines = kExportEncryptionLines;

using crypto::kKeyBlockCapacity;

struct KeyBlock {
  uint8_t bytes[kKeyBlockCapacity] = {};
  uint32_t length = kKeyBlockCapacity;
};

// Encrypts the file key to one enterprise; logs and fails on the device's error.
bool EncryptFileKeyFor(const CertProfile& profile, const SecretBytes<kFileKeySize>& fileKey,
                       KeyBlock* block) {
  const int32_t r = IPK_Encrypt_Data(profile.pksPath.c_str(), profile.idBytes, profile.idLen,
                                     fileKey.bytes, kFileKeySize, block->bytes, &block->length);
  if (r != 0 || block->length > kKeyBlockCapacity) {
    Log(kLines.keyBlockFailed, r);
    return false;
  }
  return true;
}

}  // namespace

int32_t RunExportEncryption(const char16_t* source, const char16_t* target) {
  CertProfile first, second;
  if (!LoadCertProfile(ModuleDirectory(), first, 0)) {
    Log(kLines.badConfig);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fileKey;
  IPK_GetRandom(fileKey.bytes, kFileKeySize);

  KeyBlock block0, block1;
  if (!EncryptFileKeyFor(first, fileKey, &block0)) return RESULT_FAILED;
  // Without a usable second enterprise the container still carries its block: 200 zero
  // bytes, which only the first enterprise's holders can do without.
  const bool hasSecond = LoadCertProfile(ModuleDirectory(), second, 1);
  if (hasSecond && !EncryptFileKeyFor(second, fileKey, &block1)) return RESULT_FAILED;

  std::vector<uint8_t> prefix;
  format::LayOutExportContainer(format::Bytes(block0.bytes, block0.length),
                                format::Bytes(block1.bytes, block1.length), {}, &prefix);
  return SealIntoTarget(kLines, source, fileKey.bytes, std::move(prefix), target);
}

}  // namespace tavelin
