// Import decryption: the signer's public-key file is fingerprinted, the signature checked
// against the fingerprint, and the fingerprint, as file key, opens the content. No key
// container and no PIN are involved; the current enterprise is not consulted.
#include "config/cert_profile.h"
#include "crypto/file_finger.h"
#include "format/container_check.h"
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

  ContainerSource container;
  if (!ReadContainer(kLines, source, format::Layout::kImport, &container)) {
    return RESULT_FAILED;
  }

  // A signer's slot other than 0 or 1 is one of the check's faults, as only those two
  // slots have a profile; a signer's profile that does not load refuses the container as
  // well.
  const format::ContainerCheck check = container.Check();
  const LogLine* refusal = RefusalLine(kLines, check, format::kImportRecordOffset);
  const uint8_t signer = refusal == nullptr ? check.Records()[0].fields.slot : 0;
  if (refusal != nullptr || !LoadCertProfile(ModuleDirectory(), profile, signer)) {
    Log(refusal != nullptr ? *refusal : kLines.badContent);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fingerprint;
  if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint.bytes)) {
    Log(kLines.noFingerprint);
    return RESULT_FAILED;
  }
  const format::Bytes signature = container.Block(format::kImportRecordOffset);
  const int32_t r = IPK_Verify_Data(profile.pksPath.c_str(), fingerprint.bytes, kFileKeySize,
                                    signature.data(), static_cast<uint32_t>(signature.size()));
  if (r != 0) {
    Log(kLines.badSignature);
    return RESULT_FAILED;
  }
  return OpenIntoTarget(kLines, container, check, fingerprint.bytes, target);
}

}  // namespace tavelin
