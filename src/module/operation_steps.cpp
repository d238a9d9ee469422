#include "module/operation_steps.h"

#include "content/content_path.h"
#include "tavelin.h"

namespace tavelin {

bool ReadContainer(const OperationLines& lines, const char16_t* source, format::Layout layout,
                   ContainerSource* container) {
  switch (ChosenContentPath().ReadContainer(source, layout, container)) {
    case SourceReadFault::kNone:
      return true;
    case SourceReadFault::kOpen:
      Log(lines.sourceNotOpened);
      return false;
    case SourceReadFault::kTooShort:
      Log(lines.sourceTooShort);
      return false;
    case SourceReadFault::kMemory:
      Log(lines.noMemory);
      return false;
    case SourceReadFault::kRead:
      Log(lines.shortRead);
      return false;
  }
  return false;
}

int32_t SealIntoTarget(const OperationLines& lines, const char16_t* source,
                       const uint8_t key[kFileKeySize], std::vector<uint8_t> prefix,
                       const char16_t* target) {
  switch (ChosenContentPath().Seal(source, key, std::move(prefix), target)) {
    case Sealing::kDone:
      return RESULT_OK;
    case Sealing::kContentFailed:
      Log(lines.contentFailed);
      return RESULT_FAILED;
    case Sealing::kTargetNotCreated:
      Log(lines.targetNotCreated);
      return RESULT_FAILED;
    case Sealing::kTargetNotWritten:
      Log(lines.targetNotWritten);
      return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

int32_t OpenIntoTarget(const OperationLines& lines, ContainerSource& container,
                       const format::ContainerCheck& check, const uint8_t key[kFileKeySize],
                       const char16_t* target) {
  switch (DecryptContainerContent(container, check, key, target)) {
    case ContentDecryption::kDone:
      return RESULT_OK;
    case ContentDecryption::kFailed:
      return RESULT_FAILED;
    case ContentDecryption::kSourceChanged:
      Log(lines.badContent);
      return RESULT_FAILED;
  }
  return RESULT_FAILED;
}

const LogLine* RefusalLine(const OperationLines& lines, const format::ContainerCheck& check,
                           size_t recordOffset) {
  const format::Fault* refusal = check.RefusalFor(recordOffset);
  if (refusal == nullptr) return nullptr;
  switch (refusal->kind) {
    case format::ContainerFault::kShortHeader:
    case format::ContainerFault::kShortFixedPart:
      return &lines.sourceTooShort;
    case format::ContainerFault::kBadMagic:
    case format::ContainerFault::kChecksum:
    case format::ContainerFault::kSignerSlot:
    case format::ContainerFault::kRecordOutside:
    case format::ContainerFault::kContentOutside:
      break;
  }
  return &lines.badContent;
}

}  // namespace tavelin
