// The seam that lets a test refuse one large allocation, the same on every OS.
#include <atomic>

#include "platform/memory.h"

namespace tavelin::platform {
namespace {

std::atomic<int64_t> refused{-1};     // the number of the request to refuse, or -1
std::atomic<uint64_t> counted{0};     // requests since the last FailLargeAllocation

}  // namespace

void FailLargeAllocation(int64_t n) {
  counted.store(0, std::memory_order_relaxed);
  refused.store(n, std::memory_order_relaxed);
}

uint64_t LargeAllocationsCounted() { return counted.load(std::memory_order_relaxed); }

bool LargeAllocationGoesAhead() {
  const int64_t which = refused.load(std::memory_order_relaxed);
  const uint64_t number = counted.fetch_add(1, std::memory_order_relaxed);
  return which < 0 || number != static_cast<uint64_t>(which);
}

}  // namespace tavelin::platform
