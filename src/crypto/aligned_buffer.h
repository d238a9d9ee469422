// Page-aligned heap buffers for whole files and pieces. One that holds plaintext is wiped
// when released (SecureWipe), on every path out of the scope that owns it; one that holds
// ciphertext or a container is not. Each allocation says which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/memory.h"
#include "platform/secure_wipe.h"

namespace tavelin {

// Whether a buffer's content is wiped when it is released: plaintext and keys are,
// ciphertext need not be.
enum class Wipe { kYes, kNo };

// A heap buffer aligned to a page, so that whole-file reads go straight into it. A large
// one is aligned to a huge page and asks the OS for huge pages, so a whole file costs
// fewer page faults.
class AlignedBuffer {
 public:
  static constexpr size_t kAlignment = 4096;
  static constexpr size_t kHugeAlignment = size_t{2} << 20;

  AlignedBuffer() = default;
  AlignedBuffer(AlignedBuffer&& other) noexcept { TakeFrom(other); }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  ~AlignedBuffer() { Release(); }

  // An empty buffer when the memory cannot be had (or a test refuses it, as
  // platform::FailLargeAllocation says); never throws. A size of 0 still gives a valid,
  // non-null buffer.
  static AlignedBuffer Allocate(size_t size, Wipe wipe) {
    AlignedBuffer buffer;
    if (!platform::LargeAllocationGoesAhead()) return buffer;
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
  void TakeFrom(AlignedBuffer& other) {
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
