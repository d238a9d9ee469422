// A container as its bytes describe it, read without any key: the header, each key record
// and where its block lies, the content's range and the checksum. Every field is taken out
// of the bytes by the format's decoders; this code only decides what to read and which
// ranges lie inside the file.
#pragma once

#include <cstdint>
#include <vector>

#include "container_file.h"
#include "format/container.h"

namespace tavelin::cli {

struct ContainerModel {
  struct Record {
    uint32_t at = 0;  // where the record lies in the file
    format::KeyRecord fields;
    bool inside = false;  // its block (offset + length) lies within the file
    // Version 2: every byte of its block, read from the file, is zero (an empty block too).
    bool blockAllZero = false;
  };

  // Why a file could not be read: not opened (or not sized), a read of its first bytes
  // failed, or the checksum's read to its end failed.
  enum class ReadFailure { kNone, kOpen, kRead, kReadToEnd };

  bool readable = false;
  ReadFailure readFailure = ReadFailure::kNone;
  uint32_t systemError = 0;  // the platform's error number, for kOpen
  uint64_t size = 0;

  bool hasHeader = false;  // the file holds at least a header
  format::ContainerHeader header;
  uint16_t headerReserved = 0;

  // Found only for a file whose magic byte is right.
  uint32_t computedCrc = 0;
  bool crcMatches = false;

  int layout = 0;                // 2 or 1 as the version byte names it; 0 for any other version
  uint64_t minimumSize = 0;      // the size of that layout's fixed part; 0 for no layout
  bool holdsFixedPart = false;   // a layout, and the file is long enough for its records
  std::vector<Record> records;   // read only when the file holds the fixed part

  // Checked for a file of no layout or one that holds its fixed part.
  bool contentInside = false;  // dataOffset within the file
  uint64_t contentLength = 0;  // from dataOffset to the end, when inside

  bool IsContainer() const { return hasHeader && header.magic == format::kMagic; }
};

// Reads what the model needs from `file` (opened) and builds it. A read that fails leaves
// the model unreadable with its failure; a damaged file still gives a readable model.
ContainerModel BuildContainerModel(ContainerFile& file);

}  // namespace tavelin::cli
