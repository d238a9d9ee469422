// The one way the system wipes memory that held a key, a PIN or plaintext, for every layer
// and both host programs: it lives in the lowest layer they all link. No OS call: a plain
// store the compiler is kept from dropping serves both builds alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavelin {

// Overwrites `size` bytes with zeros; the barrier keeps the compiler from removing it as
// a dead store.
inline void SecureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

// A fixed-size secret on the stack (a file key, a PIN) that wipes itself.
template <size_t N>
struct SecretBytes {
  uint8_t bytes[N] = {};
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { SecureWipe(bytes, N); }
  static constexpr size_t size() { return N; }
};

}  // namespace tavelin
