// Export decryption: the current enterprise's key container recovers the file key from its
// key block, and the file key opens the content into the target.
#include "config/cert_profile.h"
#include "crypto/cipher_probe.h"
#include "crypto/secure_buffer.h"
#include "format/container.h"
#include "module/container_source.h"
#include "module/key_container.h"
#include "module/log_channel.h"
#include "module/messages.h"
#include "module/module_directory.h"
#include "module/operations.h"
#include "module/whole_file_cipher.h"
#include "tavelin.h"

namespace tavelin {

int32_t RunExportDecryption(const char16_t* source, const char16_t* target) {
  CertProfile profile;
  if (!LoadCurrentProfile(ModuleDirectory(), profile)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kExportDecryptBadConfig);
    return RESULT_FAILED;
  }

  ContainerSource container;
  switch (ReadContainerSource(source, format::kExportMinimumSize, 2, KeyDeviceCipherIsBlockwise(),
                              &container)) {
    case SourceReadFault::kNone:
      break;
    case SourceReadFault::kOpen:
      TAVELIN_LOG_A(LOG_LEVEL_ERROR, messages::kExportDecryptOpenSourceFailed);
      return RESULT_FAILED;
    case SourceReadFault::kTooShort:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kExportDecryptBadLength);
      return RESULT_FAILED;
    case SourceReadFault::kMemory:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kExportDecryptNoMemory);
      return RESULT_FAILED;
    case SourceReadFault::kRead:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kExportDecryptShortRead);
      return RESULT_FAILED;
  }

  // The current enterprise's slot chooses its record.
  size_t record = 0;
  if (profile.slot == 0 || profile.slot == 1) {
    record = static_cast<size_t>(profile.slot);
  } else {
    TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kExportDecryptBadSlot);
    return RESULT_FAILED;
  }

  format::ContainerRanges ranges;
  const size_t recordOffset =
      record == 0 ? format::kExportRecord0Offset : format::kExportRecord1Offset;
  if (format::CheckExportContainer(container.FixedPart(), container.size, container.checksum,
                                   recordOffset, &ranges) != format::ContainerFault::kNone) {
    TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kExportDecryptBadContent);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fileKey;
  const format::Bytes block = container.Block(record);
  if (!DecryptKeyBlock(profile, block.data(), static_cast<uint32_t>(block.size()),
                       fileKey.bytes)) {
    return RESULT_FAILED;
  }
  switch (DecryptContainerContent(container, ranges, fileKey.bytes, target)) {
    case ContentDecryption::kDone:
      return RESULT_OK;
    case ContentDecryption::kFailed:
      return RESULT_FAILED;
    case ContentDecryption::kSourceChanged:
      TAVELIN_LOG_W(LOG_LEVEL_ERROR, messages::kExportDecryptBadContent);
      return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

}  // namespace tavelin
