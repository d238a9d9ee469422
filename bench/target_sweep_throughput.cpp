// A plain timer for the target writer in a folder of many files: a process looks through a
// folder for leftovers on its first write there only, so the first write pays for listing
// every name and the later ones do not. It fills a scratch folder with empty files, then
// times one process's writes of small targets into it with std::chrono::steady_clock and
// prints the first write and the mean of the rest; it does no statistics or warm-up
// control, so treat its figures as rough. The folder is removed at the end.
//
// Usage: target_sweep_throughput [files] [writes]   (default 200000 and 50)
#include "platform/target_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Writes one small target in `folder`; false if it could not be written.
bool WriteTarget(const fs::path& folder, int number) {
  using tavelin::platform::TargetWriter;
  TargetWriter writer =
      TargetWriter::Open((folder / ("target-" + std::to_string(number))).u16string(), {});
  return writer.IsOpen() && writer.Write("a small target", 14) && writer.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  const long files = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
  const long writes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 50;
  if (files < 0 || writes < 2) {
    std::fprintf(stderr, "usage: target_sweep_throughput [files] [writes, at least 2]\n");
    return 64;
  }
  const fs::path folder = fs::temp_directory_path() /
                          ("tavelin-sweep-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  for (long i = 0; i < files; ++i) std::ofstream(folder / ("file-" + std::to_string(i)));

  const auto start = Clock::now();
  bool written = WriteTarget(folder, 0);
  const auto first = Clock::now();
  for (long i = 1; i < writes && written; ++i) written = WriteTarget(folder, static_cast<int>(i));
  const auto end = Clock::now();
  std::error_code error;
  fs::remove_all(folder, error);
  if (!written) {
    std::fprintf(stderr, "target_sweep_throughput: a target could not be written\n");
    return 1;
  }
  std::printf("folder of %ld files: first write %.3f ms, each later write %.3f ms (mean of %ld)\n",
              files, Milliseconds(first - start),
              Milliseconds(end - first) / static_cast<double>(writes - 1), writes - 1);
  return 0;
}
