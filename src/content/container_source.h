// The source of a decrypting operation, read through once before any key is touched: its
// size, its first bytes, the checksum of everything after the header and the key blocks or
// signature its records name, wherever in the file they lie. Then the content step opens
// the content through what the content path kept of it (ContainerContent).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "content/piecewise_cipher.h"
#include "content/whole_file_cipher.h"
#include "format/container.h"
#include "platform/platform.h"

namespace tavelin {

enum class SourceReadFault {
  kNone,
  kOpen,      // the source could not be opened
  kTooShort,  // fewer bytes than the container's fixed part, or 4 GiB and more
  kMemory,    // no buffer to read it into
  kRead,      // the read failed or came back short
};

struct ContainerSource;

// What a content path keeps of a container between its two steps (the open file, or all
// of its bytes), and how it opens the content from there.
class ContainerContent {
 public:
  virtual ~ContainerContent() = default;
  // Decrypts the content (from `dataOffset` to the end) into the target under the file key.
  virtual ContentDecryption DecryptInto(const ContainerSource& source, uint32_t dataOffset,
                                        const uint8_t key[kFileKeySize],
                                        const char16_t* target) = 0;
};

struct ContainerSource {
  uint32_t size = 0;
  platform::FileIdentity identity;  // so that no target is written over it
  uint8_t fixedPart[format::kExportMinimumSize] = {};
  uint32_t checksum = 0;  // of every byte after the header
  // The block each record names (the records at offsets 12 and, in version 2, 20), when it
  // lies inside the file.
  std::vector<uint8_t> blocks[2];
  std::unique_ptr<ContainerContent> content;

  format::Bytes FixedPart() const;
  // The block of record `index`, never at a null address even when empty: the key device
  // is handed it as the file's bytes.
  format::Bytes Block(size_t index) const;
};

// Decrypts the checked container's content (from `ranges`' dataOffset to the end) into the
// target under the file key: kSourceChanged (a content error for the operation) only on the
// block path, which reads the container a second time.
ContentDecryption DecryptContainerContent(ContainerSource& source,
                                          const format::ContainerRanges& ranges,
                                          const uint8_t key[kFileKeySize],
                                          const char16_t* target);

// ---- For the content paths ----------------------------------------------------------------

// Opens the source and takes its size (at least `minimumSize`, under 4 GiB) and identity.
SourceReadFault OpenContainerSource(const char16_t* source, uint32_t minimumSize,
                                    platform::File* file, ContainerSource* out);

// The records' offsets in the fixed part, by index.
inline constexpr size_t kRecordOffsets[2] = {format::kExportRecord0Offset,
                                             format::kExportRecord1Offset};

// The range [start, end) of the file that a record names; empty when it is not inside.
struct BlockRange {
  uint64_t start = 0, end = 0;
};
BlockRange RangeOf(const uint8_t* fixedPart, size_t recordOffset, uint32_t fileSize);

}  // namespace tavelin
