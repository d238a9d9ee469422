// The container layout: every offset, size and constant in one place.
//
// All multi-byte fields are little-endian unsigned integers; offsets count from the start
// of the file.
//
// Header, 12 bytes at offset 0:
//   magic (1) = 0x56 'V' | version (1) | reserved (2) = 0 | dataOffset (4) | crc (4)
//   crc is the container checksum of every byte from offset 12 to the end of the file.
//
// Key record, 8 bytes:
//   slot (1): the profile slot the block belongs to, 0 or 1 | length (1): block length,
//   0 to 255 | reserved (2) = 0 | offset (4): where the block starts
//
// Version 2 (export): header | record 0 (slot 0, L0, 28) | record 1 (slot 1, L1, 28 + L0) |
//   key block 0 (L0) | key block 1 (L1) | content from dataOffset = 28 + L0 + L1 to the end.
// Version 1 (import): header | record (signer's slot, S, 20) | signature (S) |
//   content from dataOffset = 20 + S to the end.
//
// The content has no length field: it runs from dataOffset to the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavelin::format {

inline constexpr uint8_t kMagic = 0x56;  // 'V'
inline constexpr uint8_t kImportVersion = 1;
inline constexpr uint8_t kExportVersion = 2;

// Header fields.
inline constexpr size_t kMagicOffset = 0;
inline constexpr size_t kVersionOffset = 1;
inline constexpr size_t kHeaderReservedOffset = 2;
inline constexpr size_t kDataOffsetOffset = 4;
inline constexpr size_t kCrcOffset = 8;
inline constexpr size_t kHeaderSize = 1 + 1 + 2 + 4 + 4;

// Key record fields, relative to the record.
inline constexpr size_t kRecordSlotOffset = 0;
inline constexpr size_t kRecordLengthOffset = 1;
inline constexpr size_t kRecordReservedOffset = 2;
inline constexpr size_t kRecordBlockOffsetOffset = 4;
inline constexpr size_t kRecordSize = 1 + 1 + 2 + 4;

// The checksum covers everything after the header.
inline constexpr size_t kCrcStart = kHeaderSize;

// A record's length is one byte.
inline constexpr size_t kMaxBlockLength = 255;

// Version 2: two records, then the two key blocks. The records stand in slot order, so a
// reader takes the record of its current enterprise's slot (0 or 1) here.
constexpr size_t ExportRecordOffset(size_t slot) { return kHeaderSize + slot * kRecordSize; }
inline constexpr size_t kExportRecord0Offset = ExportRecordOffset(0);  // 12
inline constexpr size_t kExportRecord1Offset = ExportRecordOffset(1);  // 20
inline constexpr size_t kExportPrefixSize = kHeaderSize + 2 * kRecordSize;  // 28
inline constexpr size_t kExportMinimumSize = kExportPrefixSize;

// Version 1: one record, then the signature.
inline constexpr size_t kImportRecordOffset = kHeaderSize;               // 12
inline constexpr size_t kImportPrefixSize = kHeaderSize + kRecordSize;  // 20
inline constexpr size_t kImportMinimumSize = kImportPrefixSize;

}  // namespace tavelin::format
