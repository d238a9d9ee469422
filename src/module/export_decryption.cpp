// Export decryption: the current enterprise's key container recovers the file key from its
// key block, and the file key opens the content into the target.
#include "config/cert_profile.h"
#include "content/key_container.h"
#include "format/container_layout.h"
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
    Log(kLines.badConfig);
    return RESULT_FAILED;
  }

  // The current enterprise's slot chooses its record. This check cannot fire: the current
  // profile loads only for the ids of slot 0 and slot 1 (LoadCurrentProfile), and an id
  // that names neither failed above with badConfig. It stays as the guard of the record's
  // index below, which must never come from anything but 0 or 1.
  if (profile.slot != 0 && profile.slot != 1) {
    Log(kLines.badSlot);
    return RESULT_FAILED;
  }
  const size_t recordOffset = format::ExportRecordOffset(static_cast<size_t>(profile.slot));

  return DecryptIntoTarget(
      kLines, source, format::Layout::kExport, recordOffset,
      [&](const OpenedContainer&, format::Bytes keyBlock, uint8_t fileKey[kFileKeySize]) {
        return DecryptKeyBlock(ModuleDirectory(), profile, keyBlock.data(),
                               static_cast<uint32_t>(keyBlock.size()), fileKey);
      },
      target);
}

}  // namespace tavelin
