// Memory for keys, PINs and plaintext: wiped when released (SecureWipe), on every path out
// of the scope that owns it. Ciphertext may skip the wipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/platform.h"
#include "platform/secure_wipe.h"

namespace tavelin {

// Whether a buffer's content is wiped when it is released: plaintext and keys are,
// ciphertext need not be.
enum class Wipe { kYes, kNo };

// A heap buffer aligned to a page, so that whole-file reads go straight into it. A large
// one is aligned to a huge page and asks the OS for huge pages, so a whole file costs
// fewer page faults.
class SecureBuffer {
 public:
  static constexpr size_t kAlignment = 4096;
  static constexpr size_t kHugeAlignment = size_t{2} << 20;

  SecureBuffer() = default;
  SecureBuffer(SecureBuffer&& other) noexcept { TakeFrom(other); }
  SecureBuffer& operator=(SecureBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  ~SecureBuffer() { Release(); }

  // An empty buffer when the memory cannot be had; never throws. A size of 0 still gives
  // a valid, non-null buffer.
  static SecureBuffer Allocate(size_t size, Wipe wipe) {
    SecureBuffer buffer;
    const size_t alignment = size >= kHugeAlignment ? kHugeAlignment : kAlignment;
    void* memory = ::operator new(size == 0 ? 1 : size, std::align_val_t(alignment), std::nothrow);
    if (memory == nullptr) return buffer;
    if (alignment == kHugeAlignment) platform::AdviseHugePages(memory, size);
    buffer.data_ = static_cast<uint8_t*>(memory);
    buffer.size_ = size;
    buffer.alignment_ = alignment;
    buffer.wipe_ = wipe;
    return buffer;
  }

  bool IsAllocated() const { return data_ != nullptr; }
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  void Release() {
    if (data_ == nullptr) return;
    if (wipe_ == Wipe::kYes) SecureWipe(data_, size_);
    ::operator delete(data_, std::align_val_t(alignment_), std::nothrow);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  void TakeFrom(SecureBuffer& other) {
    data_ = other.data_;
    size_ = other.size_;
    alignment_ = other.alignment_;
    wipe_ = other.wipe_;
    other.data_ = nullptr;
    other.size_ = 0;
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t alignment_ = kAlignment;
  Wipe wipe_ = Wipe::kYes;
};

}  // namespace tavelin
