// Export decryption: the current enterprise's key container recovers the file key from its
// key block, and the file key opens the content into the target.
#include "config/cert_profile.h"
#include "crypto/secure_buffer.h"
#include "format/container_check.h"
#include "module/key_container.h"
#include "module/module_directory.h"
#include "module/operation_steps.h"
#include "module/operations.h"
#include "tavelin.h"

namespace tavelin {
namespace {

constexpr const OperationLines& kLines = kExportDecryptionLines;

}  // namespace

int32_t RunExportDecryption(const char16_t* source, const char16_t* target) {
  CertProfile profile;
  if (!LoadCurrentProfile(ModuleDirectory(), profile)) {
    LogError(kLines.badConfig);
    return RESULT_FAILED;
  }

  ContainerSource container;
  if (!ReadContainer(kLines, source, format::Layout::kExport, &container)) {
    return RESULT_FAILED;
  }

  // The current enterprise's slot chooses its record.
  if (profile.slot != 0 && profile.slot != 1) {
    LogError(kLines.badSlot);
    return RESULT_FAILED;
  }
  const size_t record = format::ExportRecordOffset(static_cast<size_t>(profile.slot));

  // The block of the other slot's record is no concern of this installation: only a fault
  // of the whole container or of the record taken refuses it.
  const format::ContainerCheck check = container.Check();
  const LogLine* refusal = RefusalLine(kLines, check, record);
  if (refusal != nullptr) {
    LogError(*refusal);
    return RESULT_FAILED;
  }

  SecretBytes<kFileKeySize> fileKey;
  const format::Bytes block = container.Block(record);
  if (!DecryptKeyBlock(profile, block.data(), static_cast<uint32_t>(block.size()),
                       fileKey.bytes)) {
    return RESULT_FAILED;
  }
  return OpenIntoTarget(kLines, container, check, fileKey.bytes, target);
}

}  // namespace tavelin
