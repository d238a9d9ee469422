#include "format/container.h"

#include <algorithm>

#include "format/byte_order.h"
#include "format/container_crc.h"

namespace tavelin::format {
namespace {

void Append(std::vector<uint8_t>& out, Bytes bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Fills in the header of a laid-out prefix: the checksum runs over every byte after the
// header, the prefix's first and then the content's.
void SealPrefix(uint8_t version, Bytes content, std::vector<uint8_t>& prefix) {
  ContainerHeader header;
  header.version = version;
  header.dataOffset = static_cast<uint32_t>(prefix.size());
  const uint32_t crc = ContainerCrc(0, prefix.data() + kCrcStart, prefix.size() - kCrcStart);
  header.crc = ContainerCrc(crc, content.data(), content.size());
  EncodeHeader(header, prefix.data());
}

}  // namespace

void EncodeHeader(const ContainerHeader& header, uint8_t out[kHeaderSize]) {
  out[kMagicOffset] = header.magic;
  out[kVersionOffset] = header.version;
  PutUint16(out + kHeaderReservedOffset, 0);
  PutUint32(out + kDataOffsetOffset, header.dataOffset);
  PutUint32(out + kCrcOffset, header.crc);
}

ContainerHeader DecodeHeader(const uint8_t in[kHeaderSize]) {
  ContainerHeader header;
  header.magic = in[kMagicOffset];
  header.version = in[kVersionOffset];
  header.dataOffset = GetUint32(in + kDataOffsetOffset);
  header.crc = GetUint32(in + kCrcOffset);
  return header;
}

uint16_t DecodeHeaderReserved(const uint8_t in[kHeaderSize]) {
  return GetUint16(in + kHeaderReservedOffset);
}

void EncodeKeyRecord(const KeyRecord& record, uint8_t out[kRecordSize]) {
  out[kRecordSlotOffset] = record.slot;
  out[kRecordLengthOffset] = record.length;
  PutUint16(out + kRecordReservedOffset, 0);
  PutUint32(out + kRecordBlockOffsetOffset, record.offset);
}

KeyRecord DecodeKeyRecord(const uint8_t in[kRecordSize]) {
  KeyRecord record;
  record.slot = in[kRecordSlotOffset];
  record.length = in[kRecordLengthOffset];
  record.offset = GetUint32(in + kRecordBlockOffsetOffset);
  return record;
}

bool LayOutExportContainer(Bytes keyBlock0, Bytes keyBlock1, Bytes content,
                           std::vector<uint8_t>* prefix) {
  if (keyBlock0.size() > kMaxBlockLength || keyBlock1.size() > kMaxBlockLength) return false;

  std::vector<uint8_t> out(kExportPrefixSize);
  const KeyRecord record0{0, static_cast<uint8_t>(keyBlock0.size()),
                          static_cast<uint32_t>(kExportPrefixSize)};
  const KeyRecord record1{1, static_cast<uint8_t>(keyBlock1.size()),
                          static_cast<uint32_t>(kExportPrefixSize + keyBlock0.size())};
  EncodeKeyRecord(record0, out.data() + kExportRecord0Offset);
  EncodeKeyRecord(record1, out.data() + kExportRecord1Offset);
  Append(out, keyBlock0);
  Append(out, keyBlock1);
  SealPrefix(kExportVersion, content, out);
  *prefix = std::move(out);
  return true;
}

bool LayOutImportContainer(uint8_t signerSlot, Bytes signature, Bytes content,
                           std::vector<uint8_t>* prefix) {
  if (signature.size() > kMaxBlockLength) return false;

  std::vector<uint8_t> out(kImportPrefixSize);
  const KeyRecord record{signerSlot, static_cast<uint8_t>(signature.size()),
                         static_cast<uint32_t>(kImportPrefixSize)};
  EncodeKeyRecord(record, out.data() + kImportRecordOffset);
  Append(out, signature);
  SealPrefix(kImportVersion, content, out);
  *prefix = std::move(out);
  return true;
}

}  // namespace tavelin::format
