// Finds where bytes lie in this process's writable memory, for the tests that show where key
// material is and is not (Linux: /proc/self/maps and /proc/self/mem). The memory is read
// through the kernel into a buffer in libgcrypt's secure memory, so a search for a secret
// makes no copy of it in ordinary memory, and sanitizers see no reads of freed blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ipk2qzt::testing_support {

struct MemoryHit {
  uintptr_t address;
  bool secure;          // inside libgcrypt's secure memory (gcry_is_secure)
  std::string mapping;  // the line of /proc/self/maps it lies in
};

struct MemorySearch {
  std::vector<MemoryHit> hits;
  uint64_t bytesRead = 0;  // how much memory was looked at, so an empty search shows
};

// Every place in readable, writable mappings where each pattern (16 to 4096 bytes) lies,
// one search for each pattern in one pass over the memory, except the patterns' own bytes
// and the search's buffer. Mappings over 1 GiB are passed over: no heap arena or stack of a
// test comes near that, sanitizer shadow memory does.
std::vector<MemorySearch> SearchWritableMemory(
    const std::vector<std::span<const uint8_t>>& patterns);

// The hits outside secure memory, one line each, for a failure message.
std::string DescribeOrdinaryHits(const MemorySearch& search);
size_t CountHits(const MemorySearch& search, bool secure);

}  // namespace ipk2qzt::testing_support
