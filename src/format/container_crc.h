// The container checksum: the bit-reflected CRC with polynomial 0xEDB88320 (the common
// CRC-32 table) whose register starts at 0 and whose result is not inverted. It therefore
// differs from the common CRC-32: "123456789" gives 0x2DFD2D88 and "abc" 0xCA6598D0.
//
// Every form below returns the checksum `crc` continued over `size` more bytes, so a
// checksum over several pieces is the chained calls over each piece in order; a checksum
// starts at 0, and one over no bytes is 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavelin {

// The checksum, computed with the fastest form this CPU supports (chosen once, at first use).
uint32_t ContainerCrc(uint32_t crc, const void* data, size_t size);

// The checksum `crc` continued over `moreSize` bytes whose own checksum (started at 0) is
// `crcOfMore`: ContainerCrc(crc, more, moreSize), without the bytes. So ranges of a file
// checksummed apart give the checksum of the whole, combined in order. Since the register
// starts at 0 and nothing is inverted, the checksum is linear in the register:
// ContainerCrc(crc, more) == ContainerCrc(crc, moreSize zero bytes) ^ ContainerCrc(0, more),
// and the zero bytes' part is one multiplication by x^(8 * moreSize) modulo the polynomial.
uint32_t ContainerCrcCombine(uint32_t crc, uint32_t crcOfMore, uint64_t moreSize);

// The individual forms, for tests and benchmarks. All give identical results.

// One byte at a time through the 256-entry table: the reference form.
uint32_t ContainerCrcReference(uint32_t crc, const void* data, size_t size);

// Eight bytes at a time through eight tables.
uint32_t ContainerCrcSlice8(uint32_t crc, const void* data, size_t size);

// Carry-less-multiply folding. Call only when ContainerCrcFoldAvailable() is true.
uint32_t ContainerCrcFold(uint32_t crc, const void* data, size_t size);
bool ContainerCrcFoldAvailable();

// The same folding on 256-bit registers, 128 bytes per step. Call only when
// ContainerCrcFoldWideAvailable() is true; that implies ContainerCrcFoldAvailable().
uint32_t ContainerCrcFoldWide(uint32_t crc, const void* data, size_t size);
bool ContainerCrcFoldWideAvailable();

}  // namespace tavelin
