// Memory for keys, PINs and plaintext: wiped when released, by a write the compiler cannot
// drop, on every path out of the scope that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace tavelin {

// Overwrites `size` bytes with zeros; the barrier keeps the compiler from removing it as
// a dead store.
inline void SecureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

// A heap buffer aligned to a page, so that whole-file reads go straight into it.
class SecureBuffer {
 public:
  static constexpr size_t kAlignment = 4096;

  SecureBuffer() = default;
  SecureBuffer(SecureBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  SecureBuffer& operator=(SecureBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  ~SecureBuffer() { Release(); }

  // An empty buffer when the memory cannot be had; never throws. A size of 0 still gives
  // a valid, non-null buffer.
  static SecureBuffer Allocate(size_t size) {
    SecureBuffer buffer;
    void* memory = ::operator new(size == 0 ? 1 : size, std::align_val_t(kAlignment), std::nothrow);
    if (memory == nullptr) return buffer;
    buffer.data_ = static_cast<uint8_t*>(memory);
    buffer.size_ = size;
    return buffer;
  }

  bool IsAllocated() const { return data_ != nullptr; }
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  void Release() {
    if (data_ == nullptr) return;
    SecureWipe(data_, size_);
    ::operator delete(data_, std::align_val_t(kAlignment), std::nothrow);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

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
