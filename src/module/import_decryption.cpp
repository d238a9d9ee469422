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
#include "tavelin.h"

namespace tavelin {
namespace {

constexpr const OperationLines& kLines = kImportDecryptionLines;

}  // namespace

int32_t RunImportDecryption(const char16_t* source, const char16_t* target) {
  crypto::CFileFinger finger;
  CertProfile profile;

  // A signer's slot other than 0 or 1 is one of the check's faults, as only those two
  // slots have a profile; a signer's profile that does not load refuses the container as
  // well.
  return DecryptIntoTarget(
      kLines, source, format::Layout::kImport, format::kImportRecordOffset,
      [&](const OpenedContainer& container, format::Bytes signature,
          uint8_t fingerprint[kFileKeySize]) {
        const uint8_t signer = container.check.Records()[0].fields.slot;
        if (!LoadCertProfile(ModuleDirectory(), profile, signer)) {
          Log(kLines.badContent);
          return false;
        }
        if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint)) {
          Log(kLines.noFingerprint);
          return false;
        }
        const int32_t r =
            IPK_Verify_Data(profile.pksPath.c_str(), fingerprint, kFileKeySize,
                            signature.data(), static_cast<uint32_t>(signature.size()));
        if (r != 0) {
          Log(kLines.badSignature);
          return false;
        }
        return true;
      },
      target);
}

}  // namespace tavelin
