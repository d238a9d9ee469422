// Buffers for key material and PINs: held in libgcrypt's secure memory and wiped when
// released, so no secret outlives its owner in a readable heap block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/secure_wipe.h"

namespace ipk2qzt {

// The system's one wipe routine (a header alone: the device links nothing of the system).
using tavelin::SecureWipe;

// Prepares libgcrypt once per process (thread-safe); every entry into the device's crypto
// calls it first, and the device's library calls it as it loads. Returns false when the
// linked libgcrypt is too old or can't start (CryptoCanStart), and then tries again at
// the next call.
bool EnsureCryptoReady();

class SecureBytes {
 public:
  SecureBytes() = default;
  // An empty buffer when the allocation fails: check `ok()`.
  explicit SecureBytes(size_t size);
  ~SecureBytes();
  SecureBytes(SecureBytes&& other) noexcept;
  SecureBytes& operator=(SecureBytes&& other) noexcept;
  SecureBytes(const SecureBytes&) = delete;
  SecureBytes& operator=(const SecureBytes&) = delete;

  bool ok() const { return !failed_; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void reset();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool failed_ = false;
};

}  // namespace ipk2qzt
