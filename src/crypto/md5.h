// MD5 message digest (RFC 1321), the system's own: it fingerprints public-key files, and a
// fingerprint made here must equal one made by the other organisation's installation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavelin::crypto {

inline constexpr size_t kMd5BlockSize = 64;
inline constexpr size_t kMd5DigestSize = 16;

// The RFC 1321 padding block: 0x80 followed by 63 zero bytes.
inline constexpr uint8_t kMd5Padding[kMd5BlockSize] = {0x80};

// One running digest. Whole 64-byte blocks are hashed straight from the caller's buffer;
// only a trailing partial block is copied into the object.
class Md5 {
 public:
  Md5() { Reset(); }

  // Starts a new message: bit count 0, registers at the RFC 1321 initial values.
  void Reset();

  // Appends `length` bytes to the message.
  void Update(const void* data, size_t length);

  // Pads the message with `padding` (the RFC 1321 padding block), appends the bit count as
  // 8 little-endian bytes, writes the 16-byte digest and clears every field. Call Reset()
  // before hashing another message.
  void Final(uint8_t digest[kMd5DigestSize], const uint8_t padding[kMd5BlockSize] = kMd5Padding);

 private:
  uint32_t state_[4];             // registers A, B, C, D
  uint32_t count_[2];             // bits hashed so far, low word first
  uint8_t input_[kMd5BlockSize];  // the partial block not yet hashed
};

}  // namespace tavelin::crypto
