#include "container_readers.h"

#include <algorithm>
#include <vector>

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "fuzz_property.h"

namespace tavelin::fuzzing {
namespace {

using format::Bytes;
using format::ContainerFault;
using format::KeyRecord;

bool SameRecord(const KeyRecord& a, const KeyRecord& b) {
  return a.slot == b.slot && a.length == b.length && a.offset == b.offset;
}

// Encoding what was decoded gives the bytes back, but for the reserved ones, written as 0.
void CheckFieldCodecs(Bytes file, size_t fixedSize) {
  if (file.size() < format::kHeaderSize) return;
  uint8_t header[format::kHeaderSize];
  format::EncodeHeader(format::DecodeHeader(file.data()), header);
  for (size_t i = 0; i < format::kHeaderSize; ++i) {
    const bool reserved = i >= format::kHeaderReservedOffset && i < format::kDataOffsetOffset;
    Require(header[i] == (reserved ? 0 : file[i]), "a header encodes as it decodes");
  }
  for (size_t at = format::kHeaderSize; at + format::kRecordSize <= fixedSize;
       at += format::kRecordSize) {
    uint8_t record[format::kRecordSize];
    format::EncodeKeyRecord(format::DecodeKeyRecord(file.data() + at), record);
    for (size_t i = 0; i < format::kRecordSize; ++i) {
      const bool reserved =
          i >= format::kRecordReservedOffset && i < format::kRecordBlockOffsetOffset;
      Require(record[i] == (reserved ? 0 : file[at + i]), "a record encodes as it decodes");
    }
  }
}

bool ReservedBytesAreZero(Bytes file, size_t recordCount) {
  if (file[format::kHeaderReservedOffset] != 0 || file[format::kHeaderReservedOffset + 1] != 0) {
    return false;
  }
  for (size_t i = 0; i < recordCount; ++i) {
    const size_t at = format::kHeaderSize + i * format::kRecordSize + format::kRecordReservedOffset;
    if (file[at] != 0 || file[at + 1] != 0) return false;
  }
  return true;
}

// A file whose records, blocks and content lie where the writer puts them, with every
// reserved byte 0, is what the writer makes of those blocks and that content.
void CheckAgainstWriter(Bytes file, ContainerVersion version) {
  const format::ContainerHeader header = format::DecodeHeader(file.data());
  std::vector<uint8_t> prefix;
  if (version == ContainerVersion::kExport) {
    const KeyRecord r0 = format::DecodeKeyRecord(file.data() + format::kExportRecord0Offset);
    const KeyRecord r1 = format::DecodeKeyRecord(file.data() + format::kExportRecord1Offset);
    const size_t end0 = format::kExportPrefixSize + r0.length, end1 = end0 + r1.length;
    if (header.version != format::kExportVersion || r0.slot != 0 || r1.slot != 1 ||
        r0.offset != format::kExportPrefixSize || r1.offset != end0 ||
        header.dataOffset != end1 || !ReservedBytesAreZero(file, 2)) {
      return;
    }
    Require(format::LayOutExportContainer(file.subspan(r0.offset, r0.length),
                                          file.subspan(r1.offset, r1.length),
                                          file.subspan(end1), &prefix),
            "the writer lays out blocks a record can describe");
  } else {
    const KeyRecord r = format::DecodeKeyRecord(file.data() + format::kImportRecordOffset);
    if (header.version != format::kImportVersion || r.offset != format::kImportPrefixSize ||
        header.dataOffset != format::kImportPrefixSize + r.length ||
        !ReservedBytesAreZero(file, 1)) {
      return;
    }
    Require(format::LayOutImportContainer(r.slot, file.subspan(r.offset, r.length),
                                          file.subspan(header.dataOffset), &prefix),
            "the writer lays out a signature a record can describe");
  }
  Require(prefix.size() == header.dataOffset &&
              std::equal(prefix.begin(), prefix.end(), file.begin()),
          "a container laid out as the writer does is what the writer writes");
}

}  // namespace

void CheckContainerReaders(Bytes file, ContainerVersion version, size_t recordOffset) {
  const bool isExport = version == ContainerVersion::kExport;
  const size_t minimumSize = isExport ? format::kExportMinimumSize : format::kImportMinimumSize;
  // What the block path knows of a file: its first bytes, its size, the checksum of every
  // byte after the header (none for a file shorter than the header).
  const size_t fixedSize = std::min(file.size(), format::kExportMinimumSize);
  const uint32_t checksum =
      file.size() < format::kCrcStart
          ? 0
          : ContainerCrc(0, file.data() + format::kCrcStart, file.size() - format::kCrcStart);
  format::ContainerRanges ranges;
  format::ContainerParts parts;
  ContainerFault checked, read;
  if (isExport) {
    checked = format::CheckExportContainer(file.first(fixedSize), file.size(), checksum,
                                           recordOffset, &ranges);
    read = format::ReadExportContainer(file, recordOffset, &parts);
  } else {
    checked = format::CheckImportContainer(file.first(fixedSize), file.size(), checksum, &ranges);
    read = format::ReadImportContainer(file, &parts);
  }
  CheckFieldCodecs(file, fixedSize);
  Require(checked == read, "the piecewise checks and the whole-file reader agree");
  Require((checked == ContainerFault::kLength) == (file.size() < minimumSize),
          "a length error is a file shorter than the fixed part, and only that");
  if (checked != ContainerFault::kNone) return;

  Require(SameRecord(ranges.record, parts.record) &&
              ranges.header.dataOffset == parts.header.dataOffset &&
              ranges.header.crc == parts.header.crc && ranges.header.version == parts.header.version,
          "both readers take the same header and record");
  Require(format::ChecksumMatches(file), "an accepted container has its checksum");
  const KeyRecord& record = ranges.record;
  Require(SameRecord(record, format::DecodeKeyRecord(file.data() + recordOffset)),
          "the record taken is the one asked for");
  Require(uint64_t{record.offset} + record.length <= file.size() &&
              ranges.header.dataOffset <= file.size(),
          "the block and the content lie inside the file");
  Require(parts.block.data() == file.data() + record.offset &&
              parts.block.size() == record.length,
          "the reader hands out the record's block");
  Require(parts.content.data() == file.data() + ranges.header.dataOffset &&
              parts.content.size() == file.size() - ranges.header.dataOffset,
          "the reader hands out the content up to the end of the file");
  // Every byte handed out is read, so a range beyond the input is the sanitizer's finding.
  ContainerCrc(ContainerCrc(0, parts.block.data(), parts.block.size()), parts.content.data(),
               parts.content.size());
  CheckAgainstWriter(file, version);
}

}  // namespace tavelin::fuzzing
