// Import decryption: the signer's public-key file is fingerprinted, the signature checked
// against the fingerprint, and the fingerprint, as file key, opens the content. No key
// container and no PIN are involved; the current enterprise is not consulted.
#include "config/cert_profile.h"
#include "crypto/file_finger.h"
#include "format/container.h"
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
  if (!ReadContainer(kLines, source, format::kImportMinimumSize, 1, &container)) {
    return RESULT_FAILED;
  }

  format::ContainerRanges ranges;
  // The record's slot byte names the signer; only the two known slots have a profile.
  const bool valid = format::CheckImportContainer(container.FixedPart(), container.size,
                                                  container.checksum,
                                                  &ranges) == format::ContainerFault::kNone;
  if (!valid || ranges.record.slot > 1 ||
      !LoadCertProfile(ModuleDirectory(), profile, ranges.record.slot)) {
    Log(kLines.badContent);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fingerprint;
  if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint.bytes)) {
    Log(kLines.noFingerprint);
    return RESULT_FAILED;
  }
  const format::Bytes signature = container.Block(0);
  const int32_t r = IPK_Verify_Data(profile.pksPath.c_str(), fingerprint.bytes, kFileKeySize,
                                    signature.data(), static_cast<uint32_t>(signature.size()));
  if (r != 0) {
    Log(kLines.badSignature);
    return RESULT_FAILED;
  }
  return OpenIntoTarget(kLines, container, ranges, fingerprint.bytes, target);
}

}  // namespace tavelin
