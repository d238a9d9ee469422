#include "container_model.h"

#include <algorithm>
#include <span>

#include "format/container_layout.h"

namespace tavelin::cli {
namespace {

// Where each layout keeps its records, in the order they are reported.
constexpr size_t kExportRecordOffsets[] = {format::kExportRecord0Offset,
                                           format::kExportRecord1Offset};
constexpr size_t kImportRecordOffsets[] = {format::kImportRecordOffset};

ContainerModel& Unreadable(ContainerModel& model, ContainerModel::ReadFailure failure) {
  model.readable = false;
  model.readFailure = failure;
  return model;
}

bool BlockAllZero(ContainerFile& file, const format::KeyRecord& record) {
  std::vector<uint8_t> block(record.length);
  return file.ReadAt(record.offset, block) &&
         std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

void ReadRecords(ContainerFile& file, const uint8_t* fixedPart, ContainerModel& model) {
  const std::span<const size_t> offsets =
      model.layout == 2 ? std::span<const size_t>(kExportRecordOffsets)
                        : std::span<const size_t>(kImportRecordOffsets);
  for (const size_t at : offsets) {
    ContainerModel::Record record;
    record.at = static_cast<uint32_t>(at);
    record.fields = format::DecodeKeyRecord(fixedPart + at);
    record.inside = record.fields.offset <= model.size &&
                    record.fields.length <= model.size - record.fields.offset;
    // Only a version-2 block is a key whose zeros say that no enterprise can open it.
    record.blockAllZero = model.layout == 2 && record.inside && BlockAllZero(file, record.fields);
    model.records.push_back(record);
  }
}

}  // namespace

ContainerModel BuildContainerModel(ContainerFile& file) {
  ContainerModel model;
  model.readable = true;
  model.size = file.Size();

  uint8_t fixedPart[format::kExportPrefixSize] = {};
  const auto fixedPartSize =
      static_cast<size_t>(std::min<uint64_t>(model.size, format::kExportPrefixSize));
  if (!file.ReadAt(0, std::span<uint8_t>(fixedPart, fixedPartSize))) {
    return Unreadable(model, ContainerModel::ReadFailure::kRead);
  }
  model.hasHeader = model.size >= format::kHeaderSize;
  if (!model.hasHeader) return model;
  model.header = format::DecodeHeader(fixedPart);
  model.headerReserved = format::DecodeHeaderReserved(fixedPart);
  if (!model.IsContainer()) return model;

  if (!file.ChecksumFrom(format::kCrcStart, &model.computedCrc)) {
    return Unreadable(model, ContainerModel::ReadFailure::kReadToEnd);
  }
  model.crcMatches = model.computedCrc == model.header.crc;
  model.layout = model.header.version == format::kExportVersion   ? 2
                 : model.header.version == format::kImportVersion ? 1
                                                                  : 0;
  model.minimumSize = model.layout == 2   ? format::kExportMinimumSize
                      : model.layout == 1 ? format::kImportMinimumSize
                                          : 0;
  model.holdsFixedPart = model.layout != 0 && model.size >= model.minimumSize;
  if (model.holdsFixedPart) ReadRecords(file, fixedPart, model);

  if (model.layout == 0 || model.holdsFixedPart) {
    model.contentInside = model.header.dataOffset <= model.size;
    if (model.contentInside) model.contentLength = model.size - model.header.dataOffset;
  }
  return model;
}

}  // namespace tavelin::cli
