// Import encryption: a version-1 container signed by the current enterprise. The file key
// is the fingerprint of that enterprise's public-key file, and the signature is made over
// the same fingerprint.
#include <vector>

#include "config/cert_profile.h"
#include "crypto/cipher_probe.h"
#include "crypto/file_finger.h"
#include "crypto/secure_buffer.h"
#include "format/container.h"
#include "module/container_sealing.h"
#include "module/key_container.h"
#include "module/log_channel.h"
#include "module/messages.h"
#include "module/module_directory.h"
#include "module/operations.h"
#include "module/whole_file_cipher.h"
#include "tavelin.h"

namespace tavelin {
namespace {

constexpr uint32_t kSignatureCapacity = 256;

}  // namespace

int32_t RunImportEncryption(const char16_t* source, const char16_t* target) {
  crypto::CFileFinger finger;
  CertProfile profile;
  if (!LoadCurrentProfile(ModuleDirectory(), profile)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptBadConfig);
    return RESULT_FAILED;
  }

  static_assert(crypto::kFingerprintSize == kFileKeySize, "the fingerprint is the file key");
  SecretBytes<kFileKeySize> fingerprint;
  if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint.bytes)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptNoFingerprint);
    return RESULT_FAILED;
  }

  uint8_t signature[kSignatureCapacity] = {};
  uint32_t signatureLength = kSignatureCapacity;
  if (!SignDigest(profile, fingerprint.bytes, signature, &signatureLength)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptSignFailed);
    return RESULT_FAILED;
  }
  if (signatureLength > format::kMaxBlockLength) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptSignatureTooLong, signatureLength);
    return RESULT_FAILED;
  }

  std::vector<uint8_t> prefix;
  format::LayOutImportContainer(static_cast<uint8_t>(profile.slot),
                                format::Bytes(signature, signatureLength), {}, &prefix);
  switch (SealIntoContainer(source, fingerprint.bytes, std::move(prefix), target,
                            KeyDeviceCipherIsBlockwise())) {
    case Sealing::kDone:
      return RESULT_OK;
    case Sealing::kContentFailed:
      TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptContentFailed);
      return RESULT_FAILED;
    case Sealing::kTargetNotCreated:
      TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptOpenTargetFailed);
      return RESULT_FAILED;
    case Sealing::kTargetNotWritten:
      TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportEncryptWriteTargetFailed);
      return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

}  // namespace tavelin
