// A plain timer of a decryption's first pass, for builds without Google Benchmark (the
// Windows build under Wine): the block path reading one file through (ReadContainer, no
// key, no target) with the operation's own helper threads and with each number of them,
// the rows interleaved round after round. It prints each row's best and median run in ms;
// it does no warm-up control or CPU pinning beyond one untimed read, so treat its figures
// as rough, and read them beside first_pass_bench's.
//
// Usage: first_pass_throughput FILE [rounds]   (default 11; FILE: any file of 28 bytes or
//                                               more, best one in the page cache)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content_path.h"
#include "content/first_pass.h"
#include "format/container_check.h"
#include "platform/files.h"

namespace {

using tavelin::ContainerReadFault;

// One pass: the operation's own (`helpers` < 0), or one with that many helper threads.
bool ReadOnce(const std::u16string& path, int helpers) {
  const tavelin::format::Layout layout = tavelin::format::Layout::kExport;
  tavelin::ContainerSource source;
  if (helpers < 0) {
    ContainerReadFault fault = ContainerReadFault::kNone;
    return tavelin::TheBlockPath().ReadContainer(path.c_str(), layout, &fault) != nullptr;
  }
  tavelin::platform::File file;
  return tavelin::OpenContainerSource(path.c_str(), layout, &file, &source) ==
             ContainerReadFault::kNone &&
         tavelin::ReadContainerInRanges(file, static_cast<uint32_t>(helpers), &source) ==
             ContainerReadFault::kNone;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
  if (argc < 2 || rounds < 1) {
    std::fprintf(stderr, "usage: first_pass_throughput FILE [rounds >= 1]\n");
    return 2;
  }
  const std::u16string path = std::filesystem::path(argv[1]).u16string();
  if (!ReadOnce(path, -1)) {  // also brings the file into the page cache
    std::fprintf(stderr, "first_pass_throughput: %s could not be read through\n", argv[1]);
    return 1;
  }
  const int kRows[] = {-1, 0, 1, 2, 3};
  std::vector<std::vector<double>> milliseconds(std::size(kRows));
  for (int round = 0; round < rounds; ++round) {
    for (size_t row = 0; row < std::size(kRows); ++row) {
      const auto start = std::chrono::steady_clock::now();
      if (!ReadOnce(path, kRows[row])) return 1;
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      milliseconds[row].push_back(took.count());
    }
  }
  const auto size = static_cast<double>(std::filesystem::file_size(argv[1]));
  std::printf("%s: %.0f MiB, %d rounds\n", argv[1], size / (1 << 20), rounds);
  for (size_t row = 0; row < std::size(kRows); ++row) {
    std::vector<double>& runs = milliseconds[row];
    std::sort(runs.begin(), runs.end());
    const std::string name =
        kRows[row] < 0 ? "the operation's own" : std::to_string(kRows[row]) + " helpers";
    std::printf("  %-20s best %8.2f ms  median %8.2f ms\n", name.c_str(), runs.front(),
                runs[runs.size() / 2]);
  }
  return 0;
}
