// The source of a decrypting operation, read through once before any key is touched: its
// size, its first bytes, the checksum of everything after the header and the key blocks or
// signature its records name, wherever in the file they lie. Then the content step opens
// the content through what the content path kept of it (ContainerContent).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "format/container_check.h"
#include "content/piecewise_cipher.h"
#include "content/whole_file_cipher.h"
#include "platform/files.h"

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
  // Decrypts the checked container's content into the target under the file key.
  virtual ContentDecryption DecryptInto(const ContainerSource& source,
                                        const format::ContainerCheck& check,
                                        const uint8_t key[kFileKeySize],
                                        const char16_t* target) = 0;
};

struct ContainerSource {
  format::Layout layout = format::Layout::kExport;  // the reading operation's
  uint32_t size = 0;
  platform::FileIdentity identity;  // so that no target is written over it
  uint8_t fixedPart[format::kExportMinimumSize] = {};
  uint32_t checksum = 0;  // of every byte after the header
  // The layout's records as the fixed part holds them, and the block each names when it
  // lies inside the file (blocks[i] is that of records[i]).
  size_t recordCount = 0;
  format::RecordInFile records[2];
  std::vector<uint8_t> blocks[2];
  std::unique_ptr<ContainerContent> content;

  format::Bytes FixedPart() const;
  // The container check of what was read, with the reading operation's layout.
  format::ContainerCheck Check() const;
  // The block of the record at `recordOffset`, never at a null address even when empty:
  // the key device is handed it as the file's bytes.
  format::Bytes Block(size_t recordOffset) const;
};

// Decrypts the checked container's content (from dataOffset to the end) into the target
// under the file key: kSourceChanged (a content error for the operation) only on the block
// path, which reads the container a second time.
ContentDecryption DecryptContainerContent(ContainerSource& source,
                                          const format::ContainerCheck& check,
                                          const uint8_t key[kFileKeySize],
                                          const char16_t* target);

// ---- For the content paths ----------------------------------------------------------------

// Opens the source and takes its size (at least the layout's fixed part, under 4 GiB) and
// identity.
SourceReadFault OpenContainerSource(const char16_t* source, format::Layout layout,
                                    platform::File* file, ContainerSource* out);

// Takes the layout's records from the fixed part, once it holds the file's first bytes, and
// sizes the blocks of those inside the file.
void TakeRecords(ContainerSource& source);

}  // namespace tavelin
