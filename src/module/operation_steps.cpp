#include "module/operation_steps.h"

#include "content/content_path.h"
#include "platform/secure_wipe.h"
#include "tavelin.h"

namespace tavelin {

namespace {

// The line of a reading's fault.
const LogLine& ReadFaultLine(const OperationLines& lines, ContainerReadFault fault) {
  switch (fault) {
    case ContainerReadFault::kOpen: return lines.sourceNotOpened;
    case ContainerReadFault::kTooShort: return lines.sourceTooShort;
    case ContainerReadFault::kMemory: return lines.noMemory;
    case ContainerReadFault::kNone:
    case ContainerReadFault::kRead: break;
  }
  return lines.shortRead;
}

// The line of the first fault of the check that refuses the container to an operation that
// takes the record at `recordOffset`, or null when none does. The operation's own lines, so
// that the log names the operation's own place.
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

// The block of the record at `recordOffset`, of no bytes when it has none in the file.
format::Bytes RecordBlock(const ContainerSource& source, size_t recordOffset) {
  static const uint8_t kNoBytes[1] = {};
  for (size_t i = 0; i < source.recordCount; ++i) {
    if (source.records[i].at == recordOffset && !source.blocks[i].empty()) {
      return format::Bytes(source.blocks[i]);
    }
  }
  return format::Bytes(kNoBytes, 0);
}

}  // namespace

std::unique_ptr<OpenedContainer> ReadCheckedContainer(const OperationLines& lines,
                                                      const char16_t* source,
                                                      format::Layout layout,
                                                      size_t recordOffset,
                                                      format::Bytes* recordBlock) {
  ContainerReadFault fault = ContainerReadFault::kNone;
  std::unique_ptr<OpenedContainer> container = ReadContainer(source, layout, &fault);
  if (container == nullptr) {
    Log(ReadFaultLine(lines, fault));
    return nullptr;
  }
  // The block of the other slot's record is no concern of this installation: only a fault
  // of the whole container or of the record taken refuses it.
  const LogLine* refusal = RefusalLine(lines, container->check, recordOffset);
  if (refusal != nullptr) {
    Log(*refusal);
    return nullptr;
  }
  *recordBlock = RecordBlock(container->source, recordOffset);
  return container;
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

int32_t DecryptIntoTarget(const OperationLines& lines, const char16_t* source,
                          format::Layout layout, size_t recordOffset, const FileKeyStep& fileKey,
                          const char16_t* target) {
  format::Bytes recordBlock;
  const std::unique_ptr<OpenedContainer> container =
      ReadCheckedContainer(lines, source, layout, recordOffset, &recordBlock);
  if (container == nullptr) return RESULT_FAILED;
  SecretBytes<kFileKeySize> key;
  if (!fileKey(*container, recordBlock, key.bytes)) return RESULT_FAILED;
  return OpenIntoTarget(lines, *container, key.bytes, target);
}

int32_t OpenIntoTarget(const OperationLines& lines, OpenedContainer& container,
                       const uint8_t key[kFileKeySize], const char16_t* target) {
  switch (container.DecryptContent(key, target)) {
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

}  // namespace tavelin
