// A decryption's first pass on the block path: the container that OpenContainerSource
// opened, read through once before any key is touched, for the blocks its records name and
// the checksum of every byte after the header. The result is the whole-file read's, however
// many helper threads take part and whichever of them starts late or not at all.
//
#pragma once

#include <cstdint>

#include "content/block_path.h"
#include "content/content_path.h"
#include "platform/files.h"

namespace tavelin {

inline constexpr uint32_t kFirstPassRangeSize = kCipherPieceSize;
inline constexpr uint32_t kFirstPassMostHelpers = 3;

// How many helper threads the operation reads a container of `size` bytes with.
uint32_t FirstPassHelpers(uint32_t size);

// Reads the container that OpenContainerSource opened as `file` into `out` (which holds its
// size, fixed part and records) with up to `helpers` helper threads (as many as the process
// has free), and fills in the records' blocks and the checksum. kMemory when the calling
// thread's buffers cannot be had, kRead when a read fails or comes back short (the file is
// shorter than its size said); `out` is then incomplete.
ContainerReadFault ReadContainerInRanges(platform::File& file, uint32_t helpers,
                                         ContainerSource* out);

}  // namespace tavelin
