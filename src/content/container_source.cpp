#include "content/container_source.h"

#include <algorithm>

namespace tavelin {

static_assert(format::kImportRecordOffset == format::kExportRecord0Offset);

BlockRange RangeOf(const uint8_t* fixedPart, size_t recordOffset, uint32_t fileSize) {
  const format::KeyRecord record = format::DecodeKeyRecord(fixedPart + recordOffset);
  const uint64_t end = uint64_t{record.offset} + record.length;
  if (end > fileSize) return {};
  return {record.offset, end};
}

format::Bytes ContainerSource::Block(size_t index) const {
  static const uint8_t kNoBytes[1] = {};
  const std::vector<uint8_t>& block = blocks[index];
  return block.empty() ? format::Bytes(kNoBytes, 0) : format::Bytes(block);
}

format::Bytes ContainerSource::FixedPart() const {
  return {fixedPart, std::min<size_t>(size, sizeof fixedPart)};
}

SourceReadFault OpenContainerSource(const char16_t* source, uint32_t minimumSize,
                                    platform::File* file, ContainerSource* out) {
  *file = platform::File::OpenForRead(source);
  if (!file->IsOpen()) return SourceReadFault::kOpen;
  // A container of 4 GiB or more cannot have been written by the system; its size is a
  // length error rather than a count cut to 32 bits.
  if (!file->Size32(&out->size) || out->size < minimumSize) return SourceReadFault::kTooShort;
  if (!file->Identity(&out->identity)) return SourceReadFault::kRead;
  return SourceReadFault::kNone;
}

ContentDecryption DecryptContainerContent(ContainerSource& source,
                                          const format::ContainerRanges& ranges,
                                          const uint8_t key[kFileKeySize],
                                          const char16_t* target) {
  return source.content->DecryptInto(source, ranges.header.dataOffset, key, target);
}

}  // namespace tavelin
