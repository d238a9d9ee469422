// Google Benchmark of a decryption's first pass: the block path's ReadContainer over one file
// in the page cache (its size, fixed part, checksum and key blocks; no key, no target), so
// that the pass is timed without the write the operation does behind it.
//
// Usage: first_pass_bench [benchmark options]
//   TAVELIN_BENCH_CONTAINER=FILE  the file to read (any file of 28 bytes or more: the pass
//                                 reads without judging); unset, a 256 MiB file of random
//                                 bytes is made in the temporary folder and removed at the end
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "content/container_source.h"
#include "content/content_path.h"
#include "format/container_check.h"

namespace {
namespace fs = std::filesystem;

constexpr uint64_t kMadeSize = uint64_t{256} << 20;

// The file the benchmarks read, made on first use when the environment names none.
class BenchFile {
 public:
  BenchFile() {
    if (const char* named = std::getenv("TAVELIN_BENCH_CONTAINER")) {
      path_ = named;
      return;
    }
    path_ = fs::temp_directory_path() / "tavelin-first-pass-bench.bin";
    made_ = true;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(11);
    std::vector<uint64_t> chunk((1u << 20) / sizeof(uint64_t));
    for (uint64_t written = 0; written < kMadeSize; written += 1u << 20) {
      for (auto& word : chunk) word = rng();
      out.write(reinterpret_cast<const char*>(chunk.data()), 1 << 20);
    }
  }
  ~BenchFile() {
    std::error_code ignored;
    if (made_) fs::remove(path_, ignored);
  }
  const std::u16string& Path() {
    if (wide_.empty()) wide_ = path_.u16string();
    return wide_;
  }
  uint64_t Size() const { return fs::file_size(path_); }

 private:
  fs::path path_;
  std::u16string wide_;
  bool made_ = false;
};

BenchFile& File() {
  static BenchFile file;
  return file;
}

void BM_ReadContainer(benchmark::State& state) {
  const std::u16string& path = File().Path();
  const tavelin::ContentPath& pieces = tavelin::PiecesPath();
  {
    tavelin::ContainerSource warm;  // brings the file into the page cache
    pieces.ReadContainer(path.c_str(), tavelin::format::Layout::kExport, &warm);
  }
  for (auto _ : state) {
    tavelin::ContainerSource source;
    const tavelin::SourceReadFault fault =
        pieces.ReadContainer(path.c_str(), tavelin::format::Layout::kExport, &source);
    if (fault != tavelin::SourceReadFault::kNone) {
      state.SkipWithError("the file could not be read through");
      return;
    }
    benchmark::DoNotOptimize(source.checksum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(File().Size()));
}

BENCHMARK(BM_ReadContainer)->Name("ReadContainer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
