// Carry-less-multiply folding on 256-bit registers. The method is the one in
// crc_fold_pclmul.cpp, with each YMM register holding two 128-bit lanes that the
// 256-bit VPCLMULQDQ multiplies at once: four registers fold 128 bytes per step. The
// registers then fold into one, its two lanes into one 128-bit lane, and that lane is
// handed to the tables as 16 bytes of message (see the end of ContainerCrcFoldWide).
//
// This unit alone is compiled with -mavx2 -mvpclmulqdq -mpclmul and runs only where
// ContainerCrcFoldWideAvailable() said yes. As in the 128-bit unit, it uses no 64-bit-only
// intrinsics and includes nothing but intrinsics, so no inline library code compiled for
// these instructions can be merged into the rest of the program.
#include "format/container_crc.h"

#include <immintrin.h>

namespace tavelin {
namespace {

// Constants for 0xEDB88320 in the 128-bit unit's form: ((x^e mod P(x)) << 32)
// bit-reflected over 64 bits, << 1, to move a 128-bit lane n bits along with e = n + 32
// (low half) and e = n - 32 (high half). Derived with this python3 script, which also
// reproduces the 128-bit unit's constants for e = 544, 480, 160, 96 and 64:
//   P = 0x104C11DB7
//   def xmod(e):
//       r = 1
//       for _ in range(e):
//           r <<= 1
//           if r >> 32: r ^= P
//       return r
//   def k(e): return int(format(xmod(e) << 32, '064b')[::-1], 2) << 1
constexpr uint64_t kFold4Lo = 0x1E88EF372;  // e = 1024 + 32: four registers, 128 bytes
constexpr uint64_t kFold4Hi = 0x14A7FE880;  // e = 1024 - 32
constexpr uint64_t kFold1Lo = 0x0F1DA05AA;  // e = 256 + 32: one register, 32 bytes
constexpr uint64_t kFold1Hi = 0x15A546366;  // e = 256 - 32
constexpr uint64_t kLaneLo = 0x1751997D0;   // e = 128 + 32: one 128-bit lane, 16 bytes
constexpr uint64_t kLaneHi = 0x0CCAA009E;   // e = 128 - 32

constexpr size_t kLane = 16;
constexpr size_t kRegister = 32;
constexpr size_t kBlock = 4 * kRegister;

// The same pair of constants in both 128-bit lanes. _mm256_set_epi64x exists in the
// 32-bit build as well (it takes 64-bit integers).
inline __m256i Pair256(uint64_t lo, uint64_t hi) {
  return _mm256_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo),
                           static_cast<long long>(hi), static_cast<long long>(lo));
}

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Moves both lanes of `acc` forward by the distance `k` was made for and adds `next` there.
inline __m256i FoldInto(__m256i acc, __m256i k, __m256i next) {
  const __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x00);
  const __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

inline __m128i FoldInto(__m128i acc, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

}  // namespace

uint32_t ContainerCrcFoldWide(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (size < kBlock) return ContainerCrcFold(crc, p, size);

  // The register enters as the first 32 bits of the message.
  __m256i x0 = _mm256_xor_si256(Load(p), _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0,
                                                           0, 0, 0, 0));
  __m256i x1 = Load(p + kRegister);
  __m256i x2 = Load(p + 2 * kRegister);
  __m256i x3 = Load(p + 3 * kRegister);
  p += kBlock;
  size -= kBlock;

  const __m256i k4 = Pair256(kFold4Lo, kFold4Hi);
  while (size >= kBlock) {
    x0 = FoldInto(x0, k4, Load(p));
    x1 = FoldInto(x1, k4, Load(p + kRegister));
    x2 = FoldInto(x2, k4, Load(p + 2 * kRegister));
    x3 = FoldInto(x3, k4, Load(p + 3 * kRegister));
    p += kBlock;
    size -= kBlock;
  }

  const __m256i k1 = Pair256(kFold1Lo, kFold1Hi);
  __m256i x = FoldInto(x0, k1, x1);
  x = FoldInto(x, k1, x2);
  x = FoldInto(x, k1, x3);
  while (size >= kRegister) {
    x = FoldInto(x, k1, Load(p));
    p += kRegister;
    size -= kRegister;
  }

  // The low lane comes first in the message: it moves one lane along onto the high one.
  const __m128i k_lane = _mm_set_epi64x(static_cast<long long>(kLaneHi),
                                        static_cast<long long>(kLaneLo));
  __m128i y = FoldInto(_mm256_castsi256_si128(x), k_lane, _mm256_extracti128_si256(x, 1));
  if (size >= kLane) {
    y = FoldInto(y, k_lane, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += kLane;
    size -= kLane;
  }

  // The lane is a 16-byte message whose checksum from 0 equals the checksum of everything
  // folded so far, so the tables finish it, and then the last few bytes. This costs a few
  // nanoseconds per call against a Barrett reduction and keeps the reduction in one unit.
  uint8_t state[kLane];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), y);
  return ContainerCrcSlice8(ContainerCrcSlice8(0, state, kLane), p, size);
}

}  // namespace tavelin
