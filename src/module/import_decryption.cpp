// Import decryption: the signer's public-key file is fingerprinted, the signature checked
// against the fingerprint, and the fingerprint, as file key, opens the content. No key
// container and no PIN are involved; the current enterprise is not consulted.
#include "config/cert_profile.h"
#include "crypto/cipher_probe.h"
#include "crypto/file_finger.h"
#include "crypto/secure_buffer.h"
#include "format/container.h"
#include "interfaces/key_device.h"
#include "module/container_source.h"
#include "module/log_channel.h"
#include "module/messages.h"
#include "module/module_directory.h"
#include "module/operations.h"
#include "module/whole_file_cipher.h"
#include "tavelin.h"

namespace tavelin {

int32_t RunImportDecryption(const char16_t* source, const char16_t* target) {
  crypto::CFileFinger finger;
  CertProfile profile;

  ContainerSource container;
  switch (ReadContainerSource(source, format::kImportMinimumSize, 1, KeyDeviceCipherIsBlockwise(),
                              &container)) {
    case SourceReadFault::kNone:
      break;
    case SourceReadFault::kOpen:
      return RESULT_FAILED;  // silent: the entry check found the file a moment ago
    case SourceReadFault::kTooShort:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kImportDecryptBadLength);
      return RESULT_FAILED;
    case SourceReadFault::kMemory:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kImportDecryptNoMemory);
      return RESULT_FAILED;
    case SourceReadFault::kRead:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kImportDecryptShortRead);
      return RESULT_FAILED;
  }

  format::ContainerRanges ranges;
  // The record's slot byte names the signer; only the two known slots have a profile.
  const bool valid = format::CheckImportContainer(container.FixedPart(), container.size,
                                                  container.checksum,
                                                  &ranges) == format::ContainerFault::kNone;
  if (!valid || ranges.record.slot > 1 || !LoadCertProfile(ModuleDirectory(), profile, ranges.record.slot)) {
    TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kImportDecryptBadContent);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fingerprint;
  if (!finger.GetFileInfo(profile.pksPath.c_str(), fingerprint.bytes)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportDecryptNoFingerprint);
    return RESULT_FAILED;
  }
  const format::Bytes signature = container.Block(0);
  const int32_t r = IPK_Verify_Data(profile.pksPath.c_str(), fingerprint.bytes, kFileKeySize,
                                    signature.data(), static_cast<uint32_t>(signature.size()));
  if (r != 0) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kImportDecryptBadSignature);
    return RESULT_FAILED;
  }
  switch (DecryptContainerContent(container, ranges, fingerprint.bytes, target)) {
    case ContentDecryption::kDone:
      return RESULT_OK;
    case ContentDecryption::kFailed:
      return RESULT_FAILED;
    case ContentDecryption::kSourceChanged:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kImportDecryptBadContent);
      return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

}  // namespace tavelin
