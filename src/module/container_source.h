// The source of a decrypting operation, read through once before any key is touched: its
// size, its first bytes, the checksum of everything after the header and the key blocks or
// signature its records name, wherever in the file they lie. Then the content step opens
// the content, from the file again (the block path) or from memory (the whole-file path).
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/secure_buffer.h"
#include "format/container.h"
#include "module/piecewise_cipher.h"
#include "module/whole_file_cipher.h"
#include "platform/platform.h"

namespace tavelin {

enum class SourceReadFault {
  kNone,
  kOpen,      // the source could not be opened
  kTooShort,  // fewer bytes than the container's fixed part, or 4 GiB and more
  kMemory,    // no buffer to read it into
  kRead,      // the read failed or came back short
};

struct ContainerSource {
  uint32_t size = 0;
  platform::FileIdentity identity;  // so that no target is written over it
  uint8_t fixedPart[format::kExportMinimumSize] = {};
  uint32_t checksum = 0;  // of every byte after the header
  // The block each record names (the records at offsets 12 and, in version 2, 20), when it
  // lies inside the file.
  std::vector<uint8_t> blocks[2];
  bool inPieces = false;
  platform::File file;  // the block path: the source, still open
  SecureBuffer whole;   // the whole-file path: all of it

  format::Bytes FixedPart() const;
  // The block of record `index`, never at a null address even when empty: the key device
  // is handed it as the file's bytes.
  format::Bytes Block(size_t index) const;
};

// Reads the source: on the block path piece by piece through one buffer, else whole into
// memory. `recordCount` is the version's number of records (2 or 1).
SourceReadFault ReadContainerSource(const char16_t* source, uint32_t minimumSize,
                                    size_t recordCount, bool inPieces, ContainerSource* out);

// Decrypts the checked container's content (from `ranges`' dataOffset to the end) into the
// target under the file key: kSourceChanged (a content error for the operation) only on the
// block path, which reads the container a second time.
ContentDecryption DecryptContainerContent(ContainerSource& source,
                                          const format::ContainerRanges& ranges,
                                          const uint8_t key[kFileKeySize],
                                          const char16_t* target);

}  // namespace tavelin
