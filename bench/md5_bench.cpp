// Google Benchmark of the system's MD5 on the block sizes `openssl speed -evp md5` reports
// (8 KiB, 16 KiB) and on a 64 MiB buffer, so the figures can be set side by side.
#include "crypto/md5.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(size_t{64} << 20);
    std::mt19937 rng(7);
    for (auto& byte : b) byte = static_cast<uint8_t>(rng());
    return b;
  }();
  return buffer;
}

// One whole digest (reset, update, final) per iteration over the first `range(0)` bytes,
// as openssl measures one digest per block.
void BM_Md5(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  const auto length = static_cast<size_t>(state.range(0));
  tavelin::crypto::Md5 md5;
  uint8_t digest[tavelin::crypto::kMd5DigestSize];
  for (auto _ : state) {
    md5.Reset();
    md5.Update(buffer.data(), length);
    md5.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(length));
}

BENCHMARK(BM_Md5)->Name("Md5/8KiB")->Arg(8 << 10);
BENCHMARK(BM_Md5)->Name("Md5/16KiB")->Arg(16 << 10);
BENCHMARK(BM_Md5)->Name("Md5/64MiB")->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
