// Import encryption: a version-1 container signed by the current enterprise. The file key
// is the fingerprint of that enterprise's public-key file, and the signature is made over
// the same fingerprint and checked against that file before the container is written.
#include <vector>

#include "config/cert_profile.h"
#include "content/key_container.h"
#include "crypto/file_finger.h"
#include "format/container.h"
#include "interfaces/key_device.h"
#include "log/log_texts.h"
#include "module/module_directory.h"
#include "module/operation_steps.h"
#include "module/operations.h"
#include "platform/secure_wipe.h"
#include "tavelin.h"

namespace tavelin {
namespace {

constexpr const OperationLines& kLines = kImportEncryptionLines;

constexpr uint32_t kSignatureCapacity = 256;

}  // namespace

int32_t RunImportEncryption(const char16_t* source, const char16_t* target) {
  crypto::CFileFinger finger;
  CertProfile profile;
  if (!LoadCurrentProfile(ModuleDirectory(), profile)) {
    Log(kLines.badConfig);
    return RESULT_FAILED;
  }

  static_assert(crypto::kFingerprintSize == kFileKeySize, "the fingerprint is the file key");
  SecretBytes<kFileKeySize> fingerprint;
  if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint.bytes)) {
    Log(kLines.noFingerprint);
    return RESULT_FAILED;
  }

  uint8_t signature[kSignatureCapacity] = {};
  uint32_t signatureLength = kSignatureCapacity;
  if (!SignDigest(ModuleDirectory(), profile, fingerprint.bytes, signature, &signatureLength)) {
    Log(kLines.signFailed);
    return RESULT_FAILED;
  }
  if (signatureLength > format::kMaxBlockLength) {
    Log(kLines.signatureTooLong, signatureLength);
    return RESULT_FAILED;
  }
  // The signature is checked as import decryption will check it, against the same
  // public-key file, before any target is written: a key container and a public-key file
  // that do not belong together (a file replaced, damaged or grown) would otherwise give a
  // container that opens nowhere, and its source might be deleted in trust.
  const int32_t verified = IPK_Verify_Data(profile.pksPath.c_str(), fingerprint.bytes,
                                           kFileKeySize, signature, signatureLength);
  if (verified != 0) {
    Log(log_text::kKeyDeviceRefused, verified);
    Log(kLines.signFailed);
    return RESULT_FAILED;
  }

  std::vector<uint8_t> prefix;
  format::LayOutImportContainer(static_cast<uint8_t>(profile.slot),
                                format::Bytes(signature, signatureLength), {}, &prefix);
  return SealIntoTarget(kLines, source, fingerprint.bytes, std::move(prefix), target);
}

}  // namespace tavelin
