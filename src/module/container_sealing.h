// The content step of the encrypting operations: the source encrypted under the file key
// and written with the container's prefix into the target, on the block path (the source
// read and the target written piece by piece) when the key device allows it, else whole.
#pragma once

#include <cstdint>
#include <vector>

#include "module/whole_file_cipher.h"

namespace tavelin {

enum class Sealing {
  kDone,
  kContentFailed,     // the FileEn lines say why
  kTargetNotCreated,  // the target cannot be written
  kTargetNotWritten,  // a write or the replacement failed; the target is as it was
};

// `prefix` is the container in front of its content, laid out for an empty content: its
// checksum is carried on over the ciphertext and the header written last. Whatever fails,
// the failures come in the order of the whole-file steps: the content's before the target's.
Sealing SealIntoContainer(const char16_t* source, const uint8_t key[kFileKeySize],
                          std::vector<uint8_t> prefix, const char16_t* target, bool inPieces);

}  // namespace tavelin
