#include "content/container_source.h"
#include "platform/files.h"

#include <algorithm>

namespace tavelin {

void TakeRecords(ContainerSource& source) {
  source.recordCount =
      format::ReadRecords(source.FixedPart(), source.size, source.layout, source.records);
  for (size_t i = 0; i < source.recordCount; ++i) {
    const format::RecordInFile& record = source.records[i];
    source.blocks[i].resize(record.inside ? record.fields.length : 0);
  }
}

format::Bytes ContainerSource::Block(size_t recordOffset) const {
  static const uint8_t kNoBytes[1] = {};
  for (size_t i = 0; i < recordCount; ++i) {
    if (records[i].at == recordOffset && !blocks[i].empty()) return format::Bytes(blocks[i]);
  }
  return format::Bytes(kNoBytes, 0);
}

format::ContainerCheck ContainerSource::Check() const {
  return format::CheckContainer(FixedPart(), size, checksum, layout);
}

format::Bytes ContainerSource::FixedPart() const {
  return {fixedPart, std::min<size_t>(size, sizeof fixedPart)};
}

SourceReadFault OpenContainerSource(const char16_t* source, format::Layout layout,
                                    platform::File* file, ContainerSource* out) {
  out->layout = layout;
  *file = platform::File::OpenForRead(source);
  if (!file->IsOpen()) return SourceReadFault::kOpen;
  // A container of 4 GiB or more cannot have been written by the system; its size is a
  // length error rather than a count cut to 32 bits.
  if (!file->Size32(&out->size) || out->size < format::FixedPartSize(layout)) {
    return SourceReadFault::kTooShort;
  }
  if (!file->Identity(&out->identity)) return SourceReadFault::kRead;
  return SourceReadFault::kNone;
}

ContentDecryption DecryptContainerContent(ContainerSource& source,
                                          const format::ContainerCheck& check,
                                          const uint8_t key[kFileKeySize],
                                          const char16_t* target) {
  return source.content->DecryptInto(source, check, key, target);
}

}  // namespace tavelin
