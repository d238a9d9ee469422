#include <fcntl.h>
#include <gcrypt.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "secure_bytes.h"
#include "writable_memory_search.h"

namespace ipk2qzt::testing_support {

namespace {

constexpr uint64_t kLargestMappingSearched = uint64_t{1} << 30;
constexpr size_t kChunkSize = 16 * 1024;  // well inside the 64 KiB secure pool
constexpr size_t kShortestPattern = 16;
constexpr size_t kLongestPattern = 4096;  // well below the chunk size

struct Mapping {
  uintptr_t start = 0, end = 0;
  std::string line;
};

std::vector<Mapping> WritableMappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    const size_t dash = range.find('-');
    if (dash == std::string::npos || permissions.size() < 2 || permissions[0] != 'r' ||
        permissions[1] != 'w') {
      continue;
    }
    Mapping m;
    m.start = static_cast<uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
    m.end = static_cast<uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
    m.line = line;
    if (m.end > m.start && m.end - m.start <= kLargestMappingSearched) mappings.push_back(m);
  }
  return mappings;
}

bool Inside(uintptr_t address, const void* start, size_t size) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(start);
  return address >= from && address < from + size;
}

// The places in `chunk` (read from `at`) where `pattern` starts, found with memchr so that
// an unoptimised build searches as fast as a library call.
void FindIn(const uint8_t* chunk, size_t length, uintptr_t at, std::span<const uint8_t> pattern,
            std::vector<uintptr_t>& found) {
  if (length < pattern.size()) return;
  const uint8_t* end = chunk + (length - pattern.size() + 1);
  for (const uint8_t* p = chunk; p < end; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, pattern[0], static_cast<size_t>(end - p)));
    if (p == nullptr) return;
    if (std::memcmp(p, pattern.data(), pattern.size()) == 0) {
      found.push_back(at + static_cast<uintptr_t>(p - chunk));
    }
  }
}

}  // namespace

std::vector<MemorySearch> SearchWritableMemory(
    const std::vector<std::span<const uint8_t>>& patterns) {
  std::vector<MemorySearch> searches(patterns.size());
  size_t longest = 0;
  for (std::span<const uint8_t> pattern : patterns) {
    if (pattern.size() < kShortestPattern || pattern.size() > kLongestPattern) return searches;
    longest = std::max(longest, pattern.size());
  }
  SecureBytes buffer(kChunkSize);
  if (!buffer.ok() || patterns.empty()) return searches;
  const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0) return searches;
  uint64_t bytesRead = 0;
  for (const Mapping& m : WritableMappings()) {
    // Consecutive chunks overlap by one byte less than the longest pattern, so none is cut
    // in two; a place seen twice in the overlap is counted once.
    for (uintptr_t at = m.start; at < m.end;) {
      const size_t want = static_cast<size_t>(std::min<uintptr_t>(kChunkSize, m.end - at));
      const ssize_t got = ::pread(memory, buffer.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;  // a mapping the kernel won't read (a device's, a guard)
      bytesRead += static_cast<uint64_t>(got);
      const size_t length = static_cast<size_t>(got);
      for (size_t i = 0; i < patterns.size(); ++i) {
        std::vector<uintptr_t> places;
        FindIn(buffer.data(), length, at, patterns[i], places);
        for (uintptr_t address : places) {
          const bool own = Inside(address, buffer.data(), buffer.size()) ||
                           std::any_of(patterns.begin(), patterns.end(), [&](auto p) {
                             return Inside(address, p.data(), p.size());
                           });
          const bool seen =
              !searches[i].hits.empty() && searches[i].hits.back().address >= address;
          if (own || seen) continue;
          searches[i].hits.push_back(
              {address, gcry_is_secure(reinterpret_cast<const void*>(address)) != 0, m.line});
        }
      }
      if (at + length >= m.end || length <= longest) break;
      at += length - (longest - 1);
    }
  }
  ::close(memory);
  for (MemorySearch& search : searches) search.bytesRead = bytesRead;
  return searches;
}

std::string DescribeOrdinaryHits(const MemorySearch& search) {
  std::ostringstream text;
  for (const MemoryHit& hit : search.hits) {
    if (!hit.secure) text << std::hex << "0x" << hit.address << " in " << hit.mapping << "\n";
  }
  return text.str();
}

size_t CountHits(const MemorySearch& search, bool secure) {
  size_t count = 0;
  for (const MemoryHit& hit : search.hits) count += hit.secure == secure ? 1 : 0;
  return count;
}

}  // namespace ipk2qzt::testing_support
