// Memory straight from the OS for large buffers, and the seam through which tests refuse one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavelin::platform {

// Asks the OS to back a large buffer with huge pages where it offers them (POSIX madvise;
// nothing on Windows, whose large pages need a privilege a host rarely holds). A hint.
void AdviseHugePages(void* data, size_t size);

// Zero-filled pages straight from the OS (mmap, VirtualAlloc), `size` bytes rounded up to
// whole pages, aligned to a page; null when the OS gives none. FreePages gives them back to
// the OS at once (with the same size), so memory nobody holds leaves the process instead of
// staying in the allocator's per-thread arenas.
void* AllocatePages(size_t size);
void FreePages(void* pages, size_t size);

// A seam for tests of what a failed allocation does. Every request for a large buffer (the
// content buffers, whole files) asks LargeAllocationGoesAhead() first; while a test has
// called FailLargeAllocation(n), the n-th such request from that call on (0: the next one,
// counted over every thread) is refused as the OS would refuse it, and the others go ahead.
// FailLargeAllocation(-1) refuses none again; LargeAllocationsCounted() says how many were
// asked since the last FailLargeAllocation.
void FailLargeAllocation(int64_t n);
uint64_t LargeAllocationsCounted();
bool LargeAllocationGoesAhead();

}  // namespace tavelin::platform
