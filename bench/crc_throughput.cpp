// A plain timer for the container checksum's forms, for builds without Google Benchmark
// (the Windows build under Wine). It times whole calls over one 64 MiB buffer with
// std::chrono::steady_clock, repeats each form several times and prints the best run; it
// does no statistics, warm-up control or CPU pinning, so treat its figures as rough.
//
// Usage: crc_throughput [repeats]   (default 10)
#include "format/container_crc.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using CrcFunction = uint32_t (*)(uint32_t, const void*, size_t);

struct Form {
  const char* name;
  CrcFunction crc;
  bool available;
  const char* missing;  // what the CPU lacks when the form is not available
};

}  // namespace

int main(int argc, char** argv) {
  constexpr size_t kBufferSize = size_t{64} << 20;
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) {
    std::fprintf(stderr, "usage: crc_throughput [repeats >= 1]\n");
    return 2;
  }

  std::vector<uint8_t> buffer(kBufferSize);
  std::mt19937 rng(7);
  for (auto& byte : buffer) byte = static_cast<uint8_t>(rng());

  const Form forms[] = {
      {"Reference", &tavelin::ContainerCrcReference, true, ""},
      {"Slice8", &tavelin::ContainerCrcSlice8, true, ""},
      {"Fold", &tavelin::ContainerCrcFold, tavelin::ContainerCrcFoldAvailable(),
       "PCLMULQDQ or SSE4.1"},
      {"FoldWide", &tavelin::ContainerCrcFoldWide, tavelin::ContainerCrcFoldWideAvailable(),
       "VPCLMULQDQ, AVX2 or OS support for YMM state"},
      {"ContainerCrc", &tavelin::ContainerCrc, true, ""},
  };

  std::printf("buffer %zu bytes, best of %d runs; GB/s = 10^9 bytes per second\n",
              buffer.size(), repeats);
  for (const Form& form : forms) {
    if (!form.available) {
      std::printf("%-13s not available on this CPU (no %s)\n", form.name, form.missing);
      continue;
    }
    double best = 1e30;
    uint32_t crc = 0;
    for (int r = 0; r < repeats; ++r) {
      const auto begin = std::chrono::steady_clock::now();
      crc = form.crc(0, buffer.data(), buffer.size());
      const auto end = std::chrono::steady_clock::now();
      const double seconds = std::chrono::duration<double>(end - begin).count();
      if (seconds < best) best = seconds;
    }
    // Printing the checksum keeps the calls from being optimised away and shows that the
    // forms agree.
    std::printf("%-13s %8.2f GB/s  %8.3f ms  crc %08X\n", form.name,
                static_cast<double>(buffer.size()) / best / 1e9, best * 1e3,
                static_cast<unsigned>(crc));
  }
  return 0;
}
