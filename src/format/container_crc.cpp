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

// ---- The register as a polynomial, for ContainerCrcCombine ----------------------------------
// In the reflected register bit 31 holds the coefficient of x^0 and bit 0 that of x^31; one
// zero bit through the register multiplies it by x modulo the polynomial.
constexpr uint32_t kOne = 1u << 31;  // x^0

constexpr uint32_t TimesX(uint32_t a) { return (a & 1) ? (a >> 1) ^ kPolynomial : a >> 1; }

// a * b modulo the polynomial.
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = kOne; bit != 0; bit >>= 1) {  // b is b * x^i at a's x^i
    if (a & bit) product ^= b;
    b = TimesX(b);
  }
  return product;
}

// Entry k is x^(2^k) modulo the polynomial.
constexpr std::array<uint32_t, 32> MakePowersOfX() {
  std::array<uint32_t, 32> powers{};
  powers[0] = TimesX(kOne);
  for (size_t k = 1; k < powers.size(); ++k) {
    powers[k] = MultiplyModP(powers[k - 1], powers[k - 1]);
  }
  return powers;
}

constexpr std::array<uint32_t, 32> kPowersOfX = MakePowersOfX();
// x^(2^32) == x: the powers repeat after 32 entries, so entry k % 32 serves any k.
static_assert(MultiplyModP(kPowersOfX[31], kPowersOfX[31]) == kPowersOfX[0]);

// x^(8 * bytes) modulo the polynomial: what `bytes` zero bytes multiply the register by.
uint32_t ShiftForBytes(uint64_t bytes) {
  uint32_t power = kOne;
  // Bit j of `bytes` is bit j + 3 of 8 * bytes, whose power of x is entry j + 3.
  for (size_t k = 3; bytes != 0; bytes >>= 1, ++k) {
    if (bytes & 1) power = MultiplyModP(kPowersOfX[k % kPowersOfX.size()], power);
  }
  return power;
}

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

uint32_t ContainerCrcCombine(uint32_t crc, uint32_t crcOfMore, uint64_t moreSize) {
  return MultiplyModP(ShiftForBytes(moreSize), crc) ^ crcOfMore;
}

uint32_t ContainerCrc(uint32_t crc, const void* data, size_t size) {
  // A function-local static is initialised exactly once, even when threads race to it.
  static const CrcForm form = ChooseForm();
  return form(crc, data, size);
}

}  // namespace tavelin
