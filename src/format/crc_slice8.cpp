// Slice-by-8: eight tables, where table k maps a byte to its effect on the register after
// it has been followed by k more zero bytes, so eight bytes cost eight independent lookups
// instead of a chain of eight dependent ones.
#include "format/container_crc.h"

#include <array>

namespace tavelin {
namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  // Table 0 is the reference table (container_crc.cpp builds the same one).
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = i;
    for (int bit = 0; bit < 8; ++bit) {
      entry = (entry & 1) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
    }
    t[0][i] = entry;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (size_t i = 0; i < 256; ++i) {
      t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

inline uint32_t LoadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The four bytes that meet the register wait on the previous step; the other four do not.
// Grouping the exclusive-ors so (pairs, then the halves) keeps that wait short: the
// compiler would otherwise chain all eight in a row.
inline uint32_t Step8(uint32_t crc, const uint8_t* p) {
  const uint32_t hi = LoadLittle32(p + 4);
  const uint32_t later = (kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF]) ^
                         (kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24]);
  const uint32_t lo = LoadLittle32(p) ^ crc;
  const uint32_t first = (kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF]) ^
                         (kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24]);
  return first ^ later;
}

}  // namespace

uint32_t ContainerCrcSlice8(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size >= 8) {
    crc = Step8(crc, p);
    p += 8;
    size -= 8;
  }
  while (size-- > 0) {
    crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

}  // namespace tavelin
