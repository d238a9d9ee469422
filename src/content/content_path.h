// The content step's two ways, one of which serves the whole process: in blocks (the block
// path, block_path.h) or whole (the file and its result in memory at once, whole_path.h).
// Each owns its own reading and writing: sealing a source into a container, and reading a
// container through once before any key is touched into a handle of its own that opens
// the content later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "format/container_check.h"
#include "platform/files.h"

namespace tavelin {

inline constexpr uint32_t kFileKeySize = 32;

enum class Sealing {
  kDone,
  kContentFailed,     // the FileEn lines say why
  kTargetNotCreated,  // the target cannot be written
  kTargetNotWritten,  // a write or the replacement failed; the target is as it was
};

// Why a decrypting operation's source could not be read.
enum class ContainerReadFault {
  kNone,
  kOpen,      // the source could not be opened
  kTooShort,  // fewer bytes than the container's fixed part, or 4 GiB and more
  kMemory,    // no buffer to read it into
  kRead,      // the read failed or came back short
};

// What a decryption of a container's content came to.
enum class ContentDecryption {
  kDone,           // the target holds the plaintext
  kFailed,         // the FileDe lines say why; the target is as it was
  kSourceChanged,  // the container no longer has the checksum it had: nothing was written
};

// What the reading of a decrypting operation's source found: its size, its first bytes
// (the fixed part, or all of a shorter file), the checksum of everything after the header
// and the key blocks or signature its records name, wherever in the file they lie.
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
};

// A container read through by a content path, holding what that path needs to open its
// content (the open file, or all of its bytes) until it goes.
class OpenedContainer {
 public:
  virtual ~OpenedContainer() = default;

  // Decrypts the content (from dataOffset to the end) into the target under the file key,
  // once the operation has accepted `check`. kSourceChanged only on the block path, which
  // reads the container a second time.
  virtual ContentDecryption DecryptContent(const uint8_t key[kFileKeySize],
                                           const char16_t* target) = 0;

  ContainerSource source;
  format::ContainerCheck check;  // of `source`, with the reading operation's layout
};

class ContentPath {
 public:
  virtual ~ContentPath() = default;

  // Encrypts the source under `key` into the target behind `prefix`, the container in
  // front of its content laid out for an empty content: its checksum is carried on over
  // the ciphertext. Whatever fails, the failures come in the order of the whole-file steps:
  // the content's before the target's.
  virtual Sealing Seal(const char16_t* source, const uint8_t key[kFileKeySize],
                       std::vector<uint8_t> prefix, const char16_t* target) const = 0;

  // Reads a decrypting operation's source through once with the layout of `layout` and
  // checks it. Null, with *fault saying why, when it cannot be read.
  std::unique_ptr<OpenedContainer> ReadContainer(const char16_t* source, format::Layout layout,
                                                 ContainerReadFault* fault) const;

 private:
  // Reads the rest of the container that OpenContainerSource opened as `file` into
  // `source` and keeps both in the path's own handle.
  virtual std::unique_ptr<OpenedContainer> ReadOpened(platform::File file,
                                                      ContainerSource& source,
                                                      ContainerReadFault* fault) const = 0;
};

const ContentPath& TheBlockPath();
const ContentPath& TheWholePath();

// The path of this process: chosen once, by the probe's answer (KeyDeviceCipherIsBlockwise).
const ContentPath& ChosenContentPath();

// ChosenContentPath().ReadContainer.
std::unique_ptr<OpenedContainer> ReadContainer(const char16_t* source, format::Layout layout,
                                               ContainerReadFault* fault);

// ---- For the content paths ----------------------------------------------------------------

// The cipher's output buffer is this much larger than its input: room for the padding. A
// source must leave that room below 4 GiB, since the cipher's lengths are 32-bit.
inline constexpr uint32_t kCipherGrowth = 100;

// The largest source whose container a reader can still open: the container's 32-bit
// lengths must hold `prefixSize` bytes in front of the content and the content with its
// PKCS#7 padding (1 to 16 bytes, up to the next whole block), and the source must leave the
// whole-file cipher its room (kCipherGrowth).
uint32_t LargestSource(uint32_t prefixSize);

// Opens the source to be encrypted and takes its size, logging why it cannot be: it does
// not open (or is no regular file), its size cannot be read, or it is larger than
// LargestSource(prefixSize).
bool OpenSourceToEncrypt(const char16_t* source, uint32_t prefixSize, platform::File* file,
                         uint32_t* size);

// How reading a piece of the plaintext source being encrypted went.
enum class PlaintextRead {
  kDone,
  kCallFailed,   // the read call itself failed: no line of its own
  kWrongLength,  // fewer bytes came, or more after the last: the read-length line
};

// Reads the next `size` bytes of a source being encrypted; `last` when they are meant to be
// its end. A source that does not end where its size said (it was cut or grew while it was
// read, or it is a file whose size says nothing, as procfs's) is never sealed. Logs
// nothing, so that the block path's reader thread may call it: ReportPlaintextRead logs.
PlaintextRead ReadPlaintextPiece(platform::File& file, uint8_t* buffer, uint32_t size,
                                 bool last);

// Logs the read-length line for kWrongLength; true for kDone.
bool ReportPlaintextRead(PlaintextRead read);

// The checksum a prefix was laid out with (that of its bytes behind the header), and the
// header's checksum field set to the checksum over the whole container.
uint32_t PrefixChecksum(const std::vector<uint8_t>& prefix);
// The bytes in front of the content, which bound the largest source (LargestSource).
uint32_t PrefixSize(const std::vector<uint8_t>& prefix);
void StoreChecksum(std::vector<uint8_t>& prefix, uint32_t crc);

// Opens a decrypting operation's source and takes its size (at least the layout's fixed
// part, under 4 GiB), its identity, its fixed part and the layout's records from it, with
// the blocks of those inside the file sized for their bytes.
ContainerReadFault OpenContainerSource(const char16_t* source, format::Layout layout,
                                       platform::File* file, ContainerSource* out);

}  // namespace tavelin
