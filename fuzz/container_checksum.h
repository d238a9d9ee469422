// The way past the container checksum for the fuzz targets: a mutated container is given
// the checksum its bytes have, so that mutations reach the checks behind the checksum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"

namespace tavelin::fuzzing {

// Stores in the header the checksum of every byte after it; a file shorter than the header
// has no checksum field and stays as it is.
inline void RepairChecksum(uint8_t* file, size_t size) {
  if (size < format::kHeaderSize) return;
  format::PutUint32(file + format::kCrcOffset,
                    ContainerCrc(0, file + format::kCrcStart, size - format::kCrcStart));
}

}  // namespace tavelin::fuzzing
