// Google Benchmark of a decryption's first pass: the block path reading a container through
// (its size, fixed part, checksum and key blocks; no key, no target) from the page cache,
// so that the pass is timed without the write the operation does behind it.
//
//   ReadContainer/<MiB>         the operation's ReadContainer, with its own helper threads
//   Helpers/<MiB>/<helpers>     ReadContainerInRanges with that many helper threads beside
//                               the calling one: what FirstPassHelpers is chosen from
//
// Usage: first_pass_bench [benchmark options]
//   TAVELIN_BENCH_CONTAINER=FILE  read this file in every row (any file of 28 bytes or more:
//                                 the pass reads without judging), whatever the row's size;
//                                 unset, each size's file is random bytes made in the
//                                 temporary folder and removed at the end
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "content/content_path.h"
#include "content/first_pass.h"
#include "format/container_check.h"
#include "platform/files.h"

namespace {
namespace fs = std::filesystem;
using tavelin::ContainerReadFault;

constexpr int64_t kMiB = 1 << 20;

// A file the benchmarks read, made when the environment names none.
class BenchFile {
 public:
  explicit BenchFile(int64_t mebibytes) {
    if (const char* named = std::getenv("TAVELIN_BENCH_CONTAINER")) {
      path_ = named;
      return;
    }
    path_ = fs::temp_directory_path() /
            ("tavelin-first-pass-bench-" + std::to_string(mebibytes) + ".bin");
    made_ = true;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(static_cast<uint64_t>(mebibytes));
    std::vector<uint64_t> chunk(kMiB / sizeof(uint64_t));
    for (int64_t i = 0; i < mebibytes; ++i) {
      for (auto& word : chunk) word = rng();
      out.write(reinterpret_cast<const char*>(chunk.data()), kMiB);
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
  int64_t Size() const { return static_cast<int64_t>(fs::file_size(path_)); }

 private:
  fs::path path_;
  std::u16string wide_;
  bool made_ = false;
};

BenchFile& FileOf(int64_t mebibytes) {
  static std::map<int64_t, std::unique_ptr<BenchFile>> files;
  auto& file = files[mebibytes];
  if (!file) file = std::make_unique<BenchFile>(mebibytes);
  return *file;
}

// One pass: the operation's own (`helpers` < 0), or one with that many helper threads.
ContainerReadFault ReadOnce(BenchFile& file, int64_t helpers, tavelin::ContainerSource* source) {
  const tavelin::format::Layout layout = tavelin::format::Layout::kExport;
  if (helpers < 0) {
    ContainerReadFault fault = ContainerReadFault::kNone;
    const auto opened = tavelin::TheBlockPath().ReadContainer(file.Path().c_str(), layout, &fault);
    if (opened != nullptr) *source = opened->source;
    return fault;
  }
  tavelin::platform::File open;
  const ContainerReadFault opened =
      tavelin::OpenContainerSource(file.Path().c_str(), layout, &open, source);
  if (opened != ContainerReadFault::kNone) return opened;
  return tavelin::ReadContainerInRanges(open, static_cast<uint32_t>(helpers), source);
}

void Run(benchmark::State& state, int64_t helpers) {
  BenchFile& file = FileOf(state.range(0));
  {
    tavelin::ContainerSource warm;  // brings the file into the page cache
    ReadOnce(file, helpers, &warm);
  }
  for (auto _ : state) {
    tavelin::ContainerSource source;
    if (ReadOnce(file, helpers, &source) != ContainerReadFault::kNone) {
      state.SkipWithError("the file could not be read through");
      return;
    }
    benchmark::DoNotOptimize(source.checksum);
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}

void BM_ReadContainer(benchmark::State& state) { Run(state, -1); }
void BM_Helpers(benchmark::State& state) { Run(state, state.range(1)); }

BENCHMARK(BM_ReadContainer)
    ->Name("ReadContainer")
    ->ArgName("MiB")
    ->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Helpers)
    ->Name("Helpers")
    ->ArgNames({"MiB", "helpers"})
    ->ArgsProduct({{4, 8, 16, 256}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A busy host: 16 calls at once, each with no helper or with all of them.
BENCHMARK(BM_Helpers)
    ->Name("Helpers")
    ->ArgNames({"MiB", "helpers"})
    ->ArgsProduct({{64}, {0, 3}})
    ->Threads(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
