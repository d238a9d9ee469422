#include "container_check_properties.h"

#include <algorithm>
#include <span>
#include <vector>

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "fuzz_property.h"

namespace tavelin::fuzzing {
namespace {

using format::Bytes;
using format::ContainerFault;
using format::Layout;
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
void CheckAgainstWriter(Bytes file, Layout layout) {
  const format::ContainerHeader header = format::DecodeHeader(file.data());
  std::vector<uint8_t> prefix;
  if (layout == Layout::kExport) {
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

// The faults the bytes carry, each stated on its own, in the order the check reports them.
std::vector<format::Fault> FaultsCarried(Bytes file, Layout layout, uint32_t checksum) {
  using format::Fault;
  std::vector<Fault> faults;
  if (file.size() < format::kHeaderSize) return {{ContainerFault::kShortHeader}};
  if (file[format::kMagicOffset] != format::kMagic) return {{ContainerFault::kBadMagic}};
  // A version the system never writes is too short below the shorter of the two layouts.
  const size_t fixedSize = layout == Layout::kExport ? format::kExportPrefixSize
                                                     : format::kImportPrefixSize;
  const bool short_ = file.size() < fixedSize;
  if (short_) faults.push_back({ContainerFault::kShortFixedPart});
  if (format::GetUint32(file.data() + format::kCrcOffset) != checksum) {
    faults.push_back({ContainerFault::kChecksum});
  }
  if (short_) return faults;
  const bool contentOutside =
      format::GetUint32(file.data() + format::kDataOffsetOffset) > file.size();
  if (layout == Layout::kNone) {
    if (contentOutside) faults.push_back({ContainerFault::kContentOutside});
    return faults;
  }
  const size_t records = layout == Layout::kExport ? 2 : 1;
  if (layout == Layout::kImport && file[format::kHeaderSize + format::kRecordSlotOffset] > 1) {
    faults.push_back({ContainerFault::kSignerSlot});
  }
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* record = file.data() + format::kHeaderSize + i * format::kRecordSize;
    const uint64_t end = uint64_t{format::GetUint32(record + format::kRecordBlockOffsetOffset)} +
                         record[format::kRecordLengthOffset];
    if (end > file.size()) faults.push_back({ContainerFault::kRecordOutside, i});
  }
  if (contentOutside) faults.push_back({ContainerFault::kContentOutside});
  return faults;
}

bool SameFaults(std::span<const format::Fault> found, const std::vector<format::Fault>& carried) {
  return found.size() == carried.size() &&
         std::equal(carried.begin(), carried.end(), found.begin(),
                    [](const format::Fault& a, const format::Fault& b) {
                      return a.kind == b.kind && a.record == b.record;
                    });
}

// The file as inspect checks a version the system never writes: exactly the faults it
// carries as such, and a fault only where every reader, with its own layout, refuses it.
void CheckAsUnknownVersion(Bytes file, Bytes fixedPart, uint32_t checksum) {
  const format::ContainerCheck check =
      format::CheckContainer(fixedPart, file.size(), checksum, Layout::kNone);
  Require(SameFaults(check.Faults(), FaultsCarried(file, Layout::kNone, checksum)),
          "the check of an unknown version finds exactly the faults it carries, in order");
  Require(check.Records().empty(), "an unknown version has no records");
  if (check.Faults().empty()) {
    Require(check.contentInside && check.contentLength == file.size() - check.header.dataOffset,
            "the content of an unknown version without faults lies inside the file");
    return;
  }
  const format::ContainerCheck asExport =
      format::CheckContainer(fixedPart, file.size(), checksum, Layout::kExport);
  const format::ContainerCheck asImport =
      format::CheckContainer(fixedPart, file.size(), checksum, Layout::kImport);
  Require(asExport.RefusalFor(format::ExportRecordOffset(0)) != nullptr &&
              asExport.RefusalFor(format::ExportRecordOffset(1)) != nullptr &&
              asImport.RefusalFor(format::kImportRecordOffset) != nullptr,
          "a fault of an unknown version refuses it to every reader");
}

}  // namespace

void CheckContainerCheck(Bytes file, Layout layout, size_t recordOffset) {
  // What the block path knows of a file: its first bytes, its size, the checksum of every
  // byte after the header (none for a file shorter than the header).
  const size_t fixedSize = std::min(file.size(), format::kExportMinimumSize);
  const uint32_t checksum =
      file.size() < format::kCrcStart
          ? 0
          : ContainerCrc(0, file.data() + format::kCrcStart, file.size() - format::kCrcStart);
  const format::ContainerCheck check =
      format::CheckContainer(file.first(fixedSize), file.size(), checksum, layout);
  CheckFieldCodecs(file, fixedSize);

  Require(SameFaults(check.Faults(), FaultsCarried(file, layout, checksum)),
          "the check finds exactly the faults the bytes carry, in order");
  CheckAsUnknownVersion(file, file.first(fixedSize), checksum);
  for (const format::RecordInFile& record : check.Records()) {
    Require(SameRecord(record.fields, format::DecodeKeyRecord(file.data() + record.at)),
            "each record is the one at its place");
  }
  if (check.RefusalFor(recordOffset) != nullptr) return;

  Require(check.header.crc == ContainerCrcReference(0, file.data() + format::kCrcStart,
                                                    file.size() - format::kCrcStart),
          "an accepted container has its checksum");
  const format::RecordInFile* taken = nullptr;
  for (const format::RecordInFile& record : check.Records()) {
    if (record.at == recordOffset) taken = &record;
  }
  Require(taken != nullptr && taken->inside, "the record taken is the one asked for, inside");
  const KeyRecord& record = taken->fields;
  Require(uint64_t{record.offset} + record.length <= file.size() &&
              check.header.dataOffset <= file.size() &&
              check.contentLength == file.size() - check.header.dataOffset,
          "the block and the content lie inside the file");
  // Every byte named is read, so a range beyond the input is the sanitizer's finding.
  ContainerCrc(ContainerCrc(0, file.data() + record.offset, record.length),
               file.data() + check.header.dataOffset, check.contentLength);
  CheckAgainstWriter(file, layout);
}

}  // namespace tavelin::fuzzing
