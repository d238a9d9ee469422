// Import decryption: the signer's public-key file is fingerprinted, the signature checked
// against the fingerprint, and the fingerprint, as file key, opens the content. No key
// container and no PIN are involved; the current enterprise is not consulted.
#include "config/cert_profile.h"
#include "crypto/file_finger.h"
#include "format/container_layout.h"
#include "interfaces/key_device.h"
#include "module/module_directory.h"
#include "module/operation_steps.h"
#include "module/operations.h"
#include "platform/secure_wipe.h"
#include "tavelin.h"

namespace tavelin {
namespace {

constexpr const OperationLines& kLines = kImportDecryptionLines;

}  // namespace

int32_t RunImportDecryption(const char16_t* source, const char16_t* target) {
  crypto::CFileFinger finger;
  CertProfile profile;

  format::Bytes signature;
  const std::unique_ptr<OpenedContainer> container = ReadCheckedContainer(
      kLines, source, format::Layout::kImport, format::kImportRecordOffset, &signature);
  if (container == nullptr) return RESULT_FAILED;

  // A signer's slot other than 0 or 1 is one of the check's faults, as only those two
  // slots have a profile; a signer's profile that does not load refuses the container as
  // well.
  const uint8_t signer = container->check.Records()[0].fields.slot;
  if (!LoadCertProfile(ModuleDirectory(), profile, signer)) {
    Log(kLines.badContent);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fingerprint;
  if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint.bytes)) {
    Log(kLines.noFingerprint);
    return RESULT_FAILED;
  }
  const int32_t r = IPK_Verify_Data(profile.pksPath.c_str(), fingerprint.bytes, kFileKeySize,
                                    signature.data(), static_cast<uint32_t>(signature.size()));
  if (r != 0) {
    Log(kLines.badSignature);
    return RESULT_FAILED;
  }
  return OpenIntoTarget(kLines, *container, fingerprint.bytes, target);
}

}  // namespace tavelin
