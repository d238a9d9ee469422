#include "format/container_crc.h"

#include <array>
#include <cpuid.h>

namespace tavelin {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;  // bit-reflected x^32 + x^26 + ... + 1

// Entry i is the register after shifting i through eight zero bits.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = i;
    for (int bit = 0; bit < 8; ++bit) {
      entry = (entry & 1) ? (entry >> 1) ^ kPolynomial : entry >> 1;
    }
    table[i] = entry;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

using CrcForm = uint32_t (*)(uint32_t, const void*, size_t);

CrcForm ChooseForm() {
  if (ContainerCrcFoldWideAvailable()) return &ContainerCrcFoldWide;
  return ContainerCrcFoldAvailable() ? &ContainerCrcFold : &ContainerCrcSlice8;
}

// The extended control register XCR0, which says which register state the OS saves on a
// context switch. Written as inline assembly because the _xgetbv intrinsic needs -mxsave.
uint32_t ExtendedControlRegister0() {
  uint32_t eax = 0, edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return eax;
}

}  // namespace

uint32_t ContainerCrcReference(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

// Detection lives here rather than in the folding units: they are compiled for
// PCLMULQDQ, SSE4.1 or AVX2, and the test that decides whether they may run must not be.
bool ContainerCrcFoldAvailable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

bool ContainerCrcFoldWideAvailable() {
  constexpr unsigned kAvx2 = 1u << 5;         // leaf 7, EBX
  constexpr unsigned kVpclmulqdq = 1u << 10;  // leaf 7, ECX
  constexpr uint32_t kXmmYmmState = 0x6;      // XCR0: SSE and AVX state saved by the OS
  if (!ContainerCrcFoldAvailable()) return false;  // the tail runs the 128-bit form
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  // XGETBV may run only where OSXSAVE says the OS has turned XSAVE on.
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  if ((ExtendedControlRegister0() & kXmmYmmState) != kXmmYmmState) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & kAvx2) != 0 && (ecx & kVpclmulqdq) != 0;
}

uint32_t ContainerCrc(uint32_t crc, const void* data, size_t size) {
  // A function-local static is initialised exactly once, even when threads race to it.
  static const CrcForm form = ChooseForm();
  return form(crc, data, size);
}

}  // namespace tavelin
