// A decryption's first pass on the block path: the container read through once, before any
// key is touched, for its fixed part, the blocks its records name and the checksum of every
// byte after the header.
//
// The fixed part is read first, so that the records' blocks are sized before anything else
// is read. Then the file, cut into contiguous ranges of kFirstPassRangeSize bytes, is read
// by the calling thread and, for a large file, a few helper threads at once: each reads a
// contiguous share of the ranges from its front (RangeShares, which says why), then takes
// ranges left in the others' shares; it reads each at its offset on a handle of its own
// (one handle would make Windows serialise the reads) and keeps the checksum of that
// range's bytes from 0; once all are read the checksums are combined in order
// (ContainerCrcCombine). Each range copies the parts of the records' blocks that lie in it,
// disjoint bytes of blocks sized beforehand, so a block across a range's edge comes whole.
// Since a thread done with its share takes from the others, a helper that starts late, or
// runs slowly on a busy machine, leaves its work to the others instead of holding up the
// call; a helper whose handle or thread cannot be had takes nothing, and the result is the
// same. The read buffers come from the process's budget for content buffers
// (buffer_budget.h). The
// process runs at most kFirstPassMostHelpers helpers at once, over all its calls: a host
// that calls from many threads keeps the processors busy already. No helper outlives the
// call.
#pragma once

#include <cstdint>

#include "content/container_source.h"
#include "content/piecewise_cipher.h"
#include "platform/files.h"

namespace tavelin {

inline constexpr uint32_t kFirstPassRangeSize = kCipherPieceSize;
inline constexpr uint32_t kFirstPassMostHelpers = 3;

// How many helper threads the operation reads a container of `size` bytes with.
uint32_t FirstPassHelpers(uint32_t size);

// Reads the container that OpenContainerSource opened as `file` into `out` (which holds its
// size) with up to `helpers` helper threads (as many as the process has free), and fills in
// the fixed part, the records, their blocks and the checksum. kMemory when the calling
// thread's buffers cannot be had, kRead when a read fails or comes back short (the file is
// shorter than its size said); `out` is then incomplete.
SourceReadFault ReadContainerInRanges(platform::File& file, uint32_t helpers,
                                      ContainerSource* out);

}  // namespace tavelin
