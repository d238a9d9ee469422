// The one way memory that held a key, a PIN or plaintext is wiped: for every layer of the
// system, both host programs and the development key device (which sees this header and
// links nothing of the system). No OS call: a plain store that the compiler is kept from
// dropping serves both builds alike.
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
