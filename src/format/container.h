// Writing and reading containers. The writers lay out everything in front of the content
// and the checksum over the whole; the readers validate a whole file held in memory and
// hand out the ranges an operation needs, never a range outside the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/container_layout.h"

namespace tavelin::format {

using Bytes = std::span<const uint8_t>;

struct ContainerHeader {
  uint8_t magic = kMagic;
  uint8_t version = 0;
  uint32_t dataOffset = 0;
  uint32_t crc = 0;
};

struct KeyRecord {
  uint8_t slot = 0;
  uint8_t length = 0;
  uint32_t offset = 0;
};

// Reserved bytes are written as zero and ignored when read.
void EncodeHeader(const ContainerHeader& header, uint8_t out[kHeaderSize]);
ContainerHeader DecodeHeader(const uint8_t in[kHeaderSize]);
// The header's reserved bytes as they are stored, for a report on the file. No reader
// looks at them: a file whose reserved bytes are set opens as any other.
uint16_t DecodeHeaderReserved(const uint8_t in[kHeaderSize]);
void EncodeKeyRecord(const KeyRecord& record, uint8_t out[kRecordSize]);
KeyRecord DecodeKeyRecord(const uint8_t in[kRecordSize]);

// The bytes of a version-2 container in front of its content: header, both records and
// both key blocks, with the checksum over them and `content`. The file is this prefix
// followed by the content. False (and *prefix untouched) if a block exceeds 255 bytes.
bool LayOutExportContainer(Bytes keyBlock0, Bytes keyBlock1, Bytes content,
                           std::vector<uint8_t>* prefix);

// The same for a version-1 container: header, the record of `signerSlot`, the signature.
bool LayOutImportContainer(uint8_t signerSlot, Bytes signature, Bytes content,
                           std::vector<uint8_t>* prefix);

// Why a reader refused a file. A length error means the file is shorter than the
// version's fixed part; everything else (magic, checksum, a block or the content outside
// the file) is a content error.
enum class ContainerFault { kNone, kLength, kContent };

struct ContainerParts {
  ContainerHeader header;
  KeyRecord record;
  Bytes block;    // the record's key block or signature, inside the file
  Bytes content;  // from dataOffset to the end of the file
};

// Checks magic and checksum only. `file` must hold at least the header.
bool ChecksumMatches(Bytes file);

// Where a validated container's parts lie: the record's block at record.offset (record.length
// bytes), the content from header.dataOffset to the end of the file.
struct ContainerRanges {
  ContainerHeader header;
  KeyRecord record;
};

// The readers' checks for a file read in pieces rather than held whole: `fixedPart` is the
// file's first bytes (at least the version's fixed part, or all of a shorter file),
// `fileSize` its size and `checksum` the container checksum of every byte after the header.
ContainerFault CheckExportContainer(Bytes fixedPart, uint64_t fileSize, uint32_t checksum,
                                    size_t recordOffset, ContainerRanges* ranges);
ContainerFault CheckImportContainer(Bytes fixedPart, uint64_t fileSize, uint32_t checksum,
                                    ContainerRanges* ranges);

// Version 2: validates the file and takes the record at `recordOffset` (the record of the
// current profile's slot: kExportRecord0Offset or kExportRecord1Offset).
ContainerFault ReadExportContainer(Bytes file, size_t recordOffset, ContainerParts* parts);

// Version 1: validates the file and takes its one record (the signer's).
ContainerFault ReadImportContainer(Bytes file, ContainerParts* parts);

}  // namespace tavelin::format
