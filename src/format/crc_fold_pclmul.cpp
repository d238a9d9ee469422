// Carry-less-multiply folding. In the bit-reflected domain a 128-bit lane holding the
// register-adjusted data A(x) can be moved n bits further along the message as
// A_lo(x) * (x^(n+32) mod P) xor A_hi(x) * (x^(n-32) mod P), a 64x33-bit product each, so
// four lanes fold 64 bytes per step with no dependency between lanes. At the end the lanes
// fold into one, the 128 bits reduce to 64 and then, by Barrett reduction, to the 32-bit
// register, which continues over the last few bytes through the tables.
//
// This unit alone is compiled with -mpclmul -msse4.1 and runs only where
// ContainerCrcFoldAvailable() said yes. It uses only 128-bit SSE/PCLMUL intrinsics that
// exist in the 32-bit build too, and includes nothing but intrinsics, so no inline library
// code compiled for these instructions can be merged into the rest of the program.
#include "format/container_crc.h"

#include <immintrin.h>

namespace tavelin {
namespace {

// Constants for 0xEDB88320, each ((x^e mod P(x)) << 32) bit-reflected over 64 bits, << 1;
// P' and mu' are P(x) and floor(x^64 / P(x)) reflected over 33 bits. Derived with a short
// polynomial-arithmetic script and checked against the tables by the tests.
constexpr uint64_t kFold4Lo = 0x154442BD4;  // e = 4*128 + 32
constexpr uint64_t kFold4Hi = 0x1C6E41596;  // e = 4*128 - 32
constexpr uint64_t kFold1Lo = 0x1751997D0;  // e = 128 + 32
constexpr uint64_t kFold1Hi = 0x0CCAA009E;  // e = 128 - 32
constexpr uint64_t kFold64 = 0x163CD6124;   // e = 64
constexpr uint64_t kPoly = 0x1DB710641;     // P'
constexpr uint64_t kMu = 0x1F7011641;       // mu'

constexpr size_t kLane = 16;
constexpr size_t kBlock = 4 * kLane;

// _mm_set_epi64x exists in the 32-bit build as well (it takes two 64-bit integers).
inline __m128i Pair(uint64_t lo, uint64_t hi) {
  return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves lane `acc` forward by the distance `k` was made for and adds `next` there.
inline __m128i FoldInto(__m128i acc, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// The register value for the message that lane `x` stands for.
inline uint32_t Reduce(__m128i x) {
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  // 128 -> 96 bits: the low half moves 64 bits along onto the high half.
  x = _mm_xor_si128(_mm_srli_si128(x, 8),
                    _mm_clmulepi64_si128(x, Pair(kFold1Lo, kFold1Hi), 0x10));
  // 96 -> 64 bits.
  x = _mm_xor_si128(_mm_srli_si128(x, 4),
                    _mm_clmulepi64_si128(_mm_and_si128(x, low32), Pair(kFold64, 0), 0x00));
  // Barrett: q = floor(x / P) via mu, then x - q * P leaves the remainder in bits 32..63.
  const __m128i pm = Pair(kPoly, kMu);
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), pm, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), pm, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

}  // namespace

uint32_t ContainerCrcFold(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (size < kBlock) return ContainerCrcSlice8(crc, p, size);

  // The register enters as the first 32 bits of the message.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + kLane);
  __m128i x2 = Load(p + 2 * kLane);
  __m128i x3 = Load(p + 3 * kLane);
  p += kBlock;
  size -= kBlock;

  const __m128i k4 = Pair(kFold4Lo, kFold4Hi);
  while (size >= kBlock) {
    x0 = FoldInto(x0, k4, Load(p));
    x1 = FoldInto(x1, k4, Load(p + kLane));
    x2 = FoldInto(x2, k4, Load(p + 2 * kLane));
    x3 = FoldInto(x3, k4, Load(p + 3 * kLane));
    p += kBlock;
    size -= kBlock;
  }

  const __m128i k1 = Pair(kFold1Lo, kFold1Hi);
  __m128i x = FoldInto(x0, k1, x1);
  x = FoldInto(x, k1, x2);
  x = FoldInto(x, k1, x3);
  while (size >= kLane) {
    x = FoldInto(x, k1, Load(p));
    p += kLane;
    size -= kLane;
  }
  return ContainerCrcSlice8(Reduce(x), p, size);
}

}  // namespace tavelin
