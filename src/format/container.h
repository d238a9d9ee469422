// Writing containers, and the codecs of their fields. The writers lay out everything in
// front of the content and the checksum over the whole; container_check.h checks a file.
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

}  // namespace tavelin::format
