#include "format/container_check.h"

#include <algorithm>

#include "format/container_layout.h"

namespace tavelin::format {
namespace {

constexpr size_t kExportRecordOffsets[] = {ExportRecordOffset(0), ExportRecordOffset(1)};
constexpr size_t kImportRecordOffsets[] = {kImportRecordOffset};

std::span<const size_t> RecordOffsets(Layout layout) {
  switch (layout) {
    case Layout::kExport: return kExportRecordOffsets;
    case Layout::kImport: return kImportRecordOffsets;
    case Layout::kNone: break;
  }
  return {};
}

// A range lies inside the file when all of it does; computed without overflow.
bool RangeInside(uint64_t fileSize, uint64_t offset, uint64_t length) {
  return offset <= fileSize && length <= fileSize - offset;
}

void Add(ContainerCheck& check, ContainerFault kind, size_t record = 0) {
  check.faults[check.faultCount++] = {kind, record};
}

}  // namespace

Layout LayoutOfVersion(uint8_t version) {
  return version == kExportVersion   ? Layout::kExport
         : version == kImportVersion ? Layout::kImport
                                     : Layout::kNone;
}

size_t FixedPartSize(Layout layout) {
  switch (layout) {
    case Layout::kExport: return kExportMinimumSize;
    case Layout::kImport: return kImportMinimumSize;
    case Layout::kNone: break;
  }
  return std::min(kExportMinimumSize, kImportMinimumSize);
}

size_t ReadRecords(Bytes fixedPart, uint64_t fileSize, Layout layout, RecordInFile records[2]) {
  const std::span<const size_t> offsets = RecordOffsets(layout);
  for (size_t i = 0; i < offsets.size(); ++i) {
    RecordInFile& record = records[i];
    record.at = offsets[i];
    record.fields = DecodeKeyRecord(fixedPart.data() + offsets[i]);
    record.inside = RangeInside(fileSize, record.fields.offset, record.fields.length);
  }
  return offsets.size();
}

const Fault* ContainerCheck::RefusalFor(size_t recordOffset) const {
  for (const Fault& fault : Faults()) {
    if (fault.kind == ContainerFault::kRecordOutside && records[fault.record].at != recordOffset) {
      continue;
    }
    return &fault;
  }
  return nullptr;
}

ContainerCheck CheckContainer(Bytes fixedPart, uint64_t fileSize, uint32_t checksum,
                              Layout layout) {
  ContainerCheck check;
  check.layout = layout;
  check.fileSize = fileSize;
  const uint64_t held = std::min<uint64_t>(fixedPart.size(), fileSize);
  if (held < kHeaderSize) {
    Add(check, ContainerFault::kShortHeader);
    return check;
  }
  check.header = DecodeHeader(fixedPart.data());
  if (check.header.magic != kMagic) {
    Add(check, ContainerFault::kBadMagic);
    return check;
  }
  check.checksum = checksum;
  const bool known = layout != Layout::kNone;
  const bool longEnough = held >= FixedPartSize(layout);
  check.holdsFixedPart = known && longEnough;
  if (!longEnough) Add(check, ContainerFault::kShortFixedPart);
  if (check.header.crc != checksum) Add(check, ContainerFault::kChecksum);
  // Behind the checksum, a file too short for its layout holds nothing more to check.
  if (!longEnough) return check;

  check.contentInside = check.header.dataOffset <= fileSize;
  if (check.contentInside) check.contentLength = fileSize - check.header.dataOffset;
  // A version the system never writes has no records of its own; content beyond the end
  // refuses it to either reader.
  if (!known) {
    if (!check.contentInside) Add(check, ContainerFault::kContentOutside);
    return check;
  }

  check.recordCount = ReadRecords(fixedPart, fileSize, layout, check.records);
  // The record's slot byte names the signer; only the two known slots have a profile.
  if (layout == Layout::kImport && check.records[0].fields.slot > 1) {
    Add(check, ContainerFault::kSignerSlot);
  }
  for (size_t i = 0; i < check.recordCount; ++i) {
    if (!check.records[i].inside) Add(check, ContainerFault::kRecordOutside, i);
  }
  if (!check.contentInside) Add(check, ContainerFault::kContentOutside);
  return check;
}

}  // namespace tavelin::format
