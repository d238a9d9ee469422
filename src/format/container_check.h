// The one check of a container, for the operations and for inspect alike: from a file's
// first bytes, its size and the checksum of every byte after its header, every fault a
// reader of a layout meets, in the order it meets them, with the ranges the file's fields
// name. No key is needed, and no byte outside the file is ever named as inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "format/container.h"

namespace tavelin::format {

// The layout a reader reads a file with. kNone is a version the system never writes, which
// either reader takes with its own layout: only the faults that refuse it to both readers
// are found (header, magic, a file shorter than both fixed parts, checksum, content); a
// record's fault depends on the layout it is read with.
enum class Layout { kExport, kImport, kNone };

// The layout a version byte names.
Layout LayoutOfVersion(uint8_t version);
// The header and the layout's records; for kNone the shorter of the two layouts' fixed
// parts, below which both readers refuse a file as too short.
size_t FixedPartSize(Layout layout);

enum class ContainerFault {
  kShortHeader,     // fewer bytes than a header; nothing else is checked
  kBadMagic,        // the first byte is not the mark; nothing else is checked
  kShortFixedPart,  // fewer bytes than the layout's fixed part (FixedPartSize)
  kChecksum,        // the stored checksum is not that of the bytes after the header
  kSignerSlot,      // version 1: the signer's slot is neither 0 nor 1
  kRecordOutside,   // a record's block reaches beyond the end of the file
  kContentOutside,  // dataOffset lies beyond the end of the file
};

struct Fault {
  ContainerFault kind = ContainerFault::kChecksum;
  size_t record = 0;  // kRecordOutside: the record's place in ContainerCheck::Records()
};

// A record as the file holds it, and whether the block it names lies inside the file.
struct RecordInFile {
  size_t at = 0;  // where the record lies
  KeyRecord fields;
  bool inside = false;
};

// The layout's records in the order they stand, read from `fixedPart`, which holds them.
// `records` has room for two; the count is returned.
size_t ReadRecords(Bytes fixedPart, uint64_t fileSize, Layout layout, RecordInFile records[2]);

struct ContainerCheck {
  Layout layout = Layout::kNone;
  uint64_t fileSize = 0;
  ContainerHeader header;  // decoded when the file holds a header
  uint32_t checksum = 0;   // the computed one, when the magic is right
  // The layout's records were read: a known layout, and the file holds its fixed part.
  bool holdsFixedPart = false;
  // The content's range, known for a file that holds the layout's fixed part.
  bool contentInside = false;
  uint64_t contentLength = 0;  // from dataOffset to the end, when inside

  std::span<const RecordInFile> Records() const { return {records, recordCount}; }
  std::span<const Fault> Faults() const { return {faults, faultCount}; }
  // The first fault that refuses the file to a reader taking the record at `recordOffset`
  // (ExportRecordOffset(slot), or kImportRecordOffset); null when none does. The block of a
  // record it does not take is no concern of that reader.
  const Fault* RefusalFor(size_t recordOffset) const;
  bool HasHeader() const {
    return faultCount == 0 || faults[0].kind != ContainerFault::kShortHeader;
  }
  // A file of a header's size or more whose first byte is the mark.
  bool IsContainer() const {
    return HasHeader() && (faultCount == 0 || faults[0].kind != ContainerFault::kBadMagic);
  }

  size_t recordCount = 0;
  RecordInFile records[2] = {};
  size_t faultCount = 0;
  // The most one file carries: the checksum, two records (or the signer's slot and the one
  // record), the content.
  Fault faults[4] = {};
};

// `fixedPart` is the file's first bytes: at least the layout's fixed part, or all of a
// shorter file. `checksum` is the container checksum of every byte after the header; it is
// looked at only when the file holds a header whose magic is right.
ContainerCheck CheckContainer(Bytes fixedPart, uint64_t fileSize, uint32_t checksum,
                              Layout layout);

}  // namespace tavelin::format
