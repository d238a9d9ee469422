// The MD5 transform is written out step by step with the round functions as inline
// expressions: the compiler then keeps A-D and the message words in registers, which is
// what makes it as fast as a hand-tuned one.
#include "crypto/md5.h"

#include <cstring>

namespace tavelin::crypto {

namespace {

[[gnu::always_inline]] inline uint32_t RotateLeft(uint32_t x, int s) {
  return (x << s) | (x >> (32 - s));
}

// Reads a 32-bit little-endian word; the compiler turns this into one load on x86.
[[gnu::always_inline]] inline uint32_t LoadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

[[gnu::always_inline]] inline void StoreLittle32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// F(b,c,d) = (b & c) | (~b & d), written with one operation less.
template <int S>
[[gnu::always_inline]] inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d,
                                         uint32_t x, uint32_t t) {
  a += (d ^ (b & (c ^ d))) + x + t;
  a = RotateLeft(a, S) + b;
}

// G(b,c,d) = (b & d) | (c & ~d): the two halves never share a bit, so they can be added,
// which lets the processor work on both at once.
template <int S>
[[gnu::always_inline]] inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d,
                                         uint32_t x, uint32_t t) {
  a += (c & ~d) + x + t;
  a += b & d;
  a = RotateLeft(a, S) + b;
}

template <int S>
[[gnu::always_inline]] inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d,
                                         uint32_t x, uint32_t t) {
  a += (b ^ c ^ d) + x + t;
  a = RotateLeft(a, S) + b;
}

template <int S>
[[gnu::always_inline]] inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d,
                                         uint32_t x, uint32_t t) {
  a += (c ^ (b | ~d)) + x + t;
  a = RotateLeft(a, S) + b;
}

// Hashes `blocks` whole 64-byte blocks from `data` into `state`.
void Transform(uint32_t state[4], const uint8_t* data, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks != 0; --blocks, data += kMd5BlockSize) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittle32(data + 4 * i);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // Round 1. The constants are floor(|sin(i)| * 2^32) for i = 1..64 (RFC 1321, 3.4).
    StepF<7>(a, b, c, d, x[0], 0xd76aa478);
    StepF<12>(d, a, b, c, x[1], 0xe8c7b756);
    StepF<17>(c, d, a, b, x[2], 0x242070db);
    StepF<22>(b, c, d, a, x[3], 0xc1bdceee);
    StepF<7>(a, b, c, d, x[4], 0xf57c0faf);
    StepF<12>(d, a, b, c, x[5], 0x4787c62a);
    StepF<17>(c, d, a, b, x[6], 0xa8304613);
    StepF<22>(b, c, d, a, x[7], 0xfd469501);
    StepF<7>(a, b, c, d, x[8], 0x698098d8);
    StepF<12>(d, a, b, c, x[9], 0x8b44f7af);
    StepF<17>(c, d, a, b, x[10], 0xffff5bb1);
    StepF<22>(b, c, d, a, x[11], 0x895cd7be);
    StepF<7>(a, b, c, d, x[12], 0x6b901122);
    StepF<12>(d, a, b, c, x[13], 0xfd987193);
    StepF<17>(c, d, a, b, x[14], 0xa679438e);
    StepF<22>(b, c, d, a, x[15], 0x49b40821);

    // Round 2.
    StepG<5>(a, b, c, d, x[1], 0xf61e2562);
    StepG<9>(d, a, b, c, x[6], 0xc040b340);
    StepG<14>(c, d, a, b, x[11], 0x265e5a51);
    StepG<20>(b, c, d, a, x[0], 0xe9b6c7aa);
    StepG<5>(a, b, c, d, x[5], 0xd62f105d);
    StepG<9>(d, a, b, c, x[10], 0x02441453);
    StepG<14>(c, d, a, b, x[15], 0xd8a1e681);
    StepG<20>(b, c, d, a, x[4], 0xe7d3fbc8);
    StepG<5>(a, b, c, d, x[9], 0x21e1cde6);
    StepG<9>(d, a, b, c, x[14], 0xc33707d6);
    StepG<14>(c, d, a, b, x[3], 0xf4d50d87);
    StepG<20>(b, c, d, a, x[8], 0x455a14ed);
    StepG<5>(a, b, c, d, x[13], 0xa9e3e905);
    StepG<9>(d, a, b, c, x[2], 0xfcefa3f8);
    StepG<14>(c, d, a, b, x[7], 0x676f02d9);
    StepG<20>(b, c, d, a, x[12], 0x8d2a4c8a);

    // Round 3.
    StepH<4>(a, b, c, d, x[5], 0xfffa3942);
    StepH<11>(d, a, b, c, x[8], 0x8771f681);
    StepH<16>(c, d, a, b, x[11], 0x6d9d6122);
    StepH<23>(b, c, d, a, x[14], 0xfde5380c);
    StepH<4>(a, b, c, d, x[1], 0xa4beea44);
    StepH<11>(d, a, b, c, x[4], 0x4bdecfa9);
    StepH<16>(c, d, a, b, x[7], 0xf6bb4b60);
    StepH<23>(b, c, d, a, x[10], 0xbebfbc70);
    StepH<4>(a, b, c, d, x[13], 0x289b7ec6);
    StepH<11>(d, a, b, c, x[0], 0xeaa127fa);
    StepH<16>(c, d, a, b, x[3], 0xd4ef3085);
    StepH<23>(b, c, d, a, x[6], 0x04881d05);
    StepH<4>(a, b, c, d, x[9], 0xd9d4d039);
    StepH<11>(d, a, b, c, x[12], 0xe6db99e5);
    StepH<16>(c, d, a, b, x[15], 0x1fa27cf8);
    StepH<23>(b, c, d, a, x[2], 0xc4ac5665);

    // Round 4.
    StepI<6>(a, b, c, d, x[0], 0xf4292244);
    StepI<10>(d, a, b, c, x[7], 0x432aff97);
    StepI<15>(c, d, a, b, x[14], 0xab9423a7);
    StepI<21>(b, c, d, a, x[5], 0xfc93a039);
    StepI<6>(a, b, c, d, x[12], 0x655b59c3);
    StepI<10>(d, a, b, c, x[3], 0x8f0ccc92);
    StepI<15>(c, d, a, b, x[10], 0xffeff47d);
    StepI<21>(b, c, d, a, x[1], 0x85845dd1);
    StepI<6>(a, b, c, d, x[8], 0x6fa87e4f);
    StepI<10>(d, a, b, c, x[15], 0xfe2ce6e0);
    StepI<15>(c, d, a, b, x[6], 0xa3014314);
    StepI<21>(b, c, d, a, x[13], 0x4e0811a1);
    StepI<6>(a, b, c, d, x[4], 0xf7537e82);
    StepI<10>(d, a, b, c, x[11], 0xbd3af235);
    StepI<15>(c, d, a, b, x[2], 0x2ad7d2bb);
    StepI<21>(b, c, d, a, x[9], 0xeb86d391);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

void Md5::Reset() {
  count_[0] = count_[1] = 0;
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
}

void Md5::Update(const void* data, size_t length) {
  const auto* in = static_cast<const uint8_t*>(data);
  const size_t index = (count_[0] >> 3) & (kMd5BlockSize - 1);

  const uint64_t bits =
      (static_cast<uint64_t>(count_[1]) << 32 | count_[0]) + (static_cast<uint64_t>(length) << 3);
  count_[0] = static_cast<uint32_t>(bits);
  count_[1] = static_cast<uint32_t>(bits >> 32);

  const size_t room = kMd5BlockSize - index;
  if (length < room) {
    if (length != 0) std::memcpy(input_ + index, in, length);
    return;
  }
  size_t used = 0;
  if (index != 0) {
    std::memcpy(input_ + index, in, room);
    Transform(state_, input_, 1);
    used = room;
  }
  const size_t whole = (length - used) / kMd5BlockSize;
  Transform(state_, in + used, whole);
  used += whole * kMd5BlockSize;
  if (used != length) std::memcpy(input_, in + used, length - used);
}

void Md5::Final(uint8_t digest[kMd5DigestSize], const uint8_t padding[kMd5BlockSize]) {
  uint8_t bits[8];
  StoreLittle32(bits, count_[0]);
  StoreLittle32(bits + 4, count_[1]);

  // Pad to 56 bytes past a block boundary, leaving room for the count.
  const size_t index = (count_[0] >> 3) & (kMd5BlockSize - 1);
  const size_t padLength = index < 56 ? 56 - index : 120 - index;
  Update(padding, padLength);
  Update(bits, sizeof bits);

  for (int i = 0; i < 4; ++i) StoreLittle32(digest + 4 * i, state_[i]);

  std::memset(state_, 0, sizeof state_);
  std::memset(count_, 0, sizeof count_);
  std::memset(input_, 0, sizeof input_);
}

}  // namespace tavelin::crypto
