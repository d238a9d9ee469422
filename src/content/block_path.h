// The block path: the content cipher driven piece by piece through a few small buffers, for
// a key device whose cipher the known-answer probe found to be plain AES-128-ECB with PKCS#7
// padding. ECB keeps no state between blocks, so the pieces give exactly the bytes of one
// whole call:
//   - encrypting, every piece but the last is a whole number of blocks, and the padding
//     block the device appends to it is dropped; the last piece is padded as the whole is;
//   - decrypting, every piece but the last is handed over with the device's encryption of
//     an empty input (a padding block alone) behind it, which the device strips again; the
//     last piece goes as it is.
// The lines are those of the whole-file steps, one cipher line per call with the first
// non-zero result or 0; buffers that cannot be had log the memory line. Buffers that hold
// plaintext are wiped. Reading and writing overlap with the cipher (PiecePipeline); a failed
// write stops the cipher, whose line then carries its result so far. A container is read
// through in ranges, by several threads for a large one (first_pass.h), and its content
// opened from the file again.
#pragma once

#include <cstdint>
#include <functional>

#include "content/content_path.h"
#include "platform/files.h"

namespace tavelin {

// The size of a piece: a whole number of cipher blocks, large enough that the calls cost
// nothing beside the cipher, small enough to stay in the processor's caches.
inline constexpr uint32_t kCipherPieceSize = 1u << 20;

class BlockPath final : public ContentPath {
 public:
  // The target is opened first so the pieces can go straight into it; a target that cannot
  // be written is reported only after the content, as the whole-file steps report it.
  Sealing Seal(const char16_t* source, const uint8_t key[kFileKeySize],
               std::vector<uint8_t> prefix, const char16_t* target) const override;

 private:
  std::unique_ptr<OpenedContainer> ReadOpened(platform::File file, ContainerSource& source,
                                              ContainerReadFault* fault) const override;
};

// Receives the ciphertext in order, one piece at a time, on a thread of its own (never two
// calls at once). False when the ciphertext can no longer be used: no more pieces follow.
using CiphertextSink = std::function<bool(const uint8_t* data, uint32_t size)>;

// The bytes a content of `plainSize` bytes takes encrypted: its padding adds 1 to 16.
uint64_t EncryptedSize(uint64_t plainSize);

// Reads the source piece by piece, encrypts each and hands it to `sink`: reading, the
// cipher and the sink overlap (PiecePipeline), the key device called from this thread
// alone. Logs and fails as EncryptFileToBuffer does, with the same `prefixSize`; true when
// every byte was read and encrypted, or when the sink refused a piece (the sink's owner
// knows it).
bool EncryptFileInPieces(const char16_t* source, uint32_t prefixSize,
                         const uint8_t key[kFileKeySize], const CiphertextSink& sink);

}  // namespace tavelin
