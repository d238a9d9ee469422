// Google Benchmark of the container checksum's forms over a 64 MiB buffer.
#include "format/container_crc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t{64} << 20;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kBufferSize);
    std::mt19937 rng(7);
    for (auto& byte : b) byte = static_cast<uint8_t>(rng());
    return b;
  }();
  return buffer;
}

template <uint32_t (*Form)(uint32_t, const void*, size_t)>
void BM_Crc(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Form(0, buffer.data(), buffer.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buffer.size()));
}

void BM_Fold(benchmark::State& state) {
  if (!tavelin::ContainerCrcFoldAvailable()) {
    state.SkipWithError("this CPU lacks PCLMULQDQ or SSE4.1");
    return;
  }
  BM_Crc<tavelin::ContainerCrcFold>(state);
}

void BM_FoldWide(benchmark::State& state) {
  if (!tavelin::ContainerCrcFoldWideAvailable()) {
    state.SkipWithError("this CPU lacks VPCLMULQDQ, AVX2 or OS support for YMM state");
    return;
  }
  BM_Crc<tavelin::ContainerCrcFoldWide>(state);
}

BENCHMARK(BM_Crc<tavelin::ContainerCrcReference>)->Name("Reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc<tavelin::ContainerCrcSlice8>)->Name("Slice8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fold)->Name("Fold")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldWide)->Name("FoldWide")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc<tavelin::ContainerCrc>)->Name("ContainerCrc")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
