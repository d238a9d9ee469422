// A host that serves many users: one installation, its operations called from many threads
// of one process, or one operation called many times in a row. It prints what the calls came
// to, the wall time and the process's peak memory. Built for both builds, so that the 32-bit
// DLL can be run under Wine in a plain host (default thread stacks, not large-address-aware).
//
// Usage:
//   many_calls at-once THREADS SIZE         THREADS threads wait on one start, then each
//                                           seals a file of SIZE bytes (export-encrypt) and
//                                           opens it again (export-decrypt)
//   many_calls workers CALLS WORKERS SIZE   the same CALLS round trips, made by WORKERS threads
//   many_calls repeat OPERATION SIZE COUNT  one thread calling OPERATION (export-encrypt,
//                                           import-decrypt, ...) COUNT times on SIZE bytes
// Every run makes its own installation, with key containers of 1,000 PIN iterations so that
// their derivation does not hide the library's own cost; every file is removed at the end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/provisioning.h"
#include "support/common.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace {
namespace fs = std::filesystem;
using tavelin::testing::Installation;
using tavelin::testing::Operation;

constexpr uint32_t kPinIterations = 1000;
constexpr size_t kChunk = 64u << 10;

// The bytes of file `seed` from `offset` on: cheap to make again when the file is compared,
// so no thread holds a whole file in memory. Never a leading V (a container's mark).
void FillChunk(uint32_t seed, uint64_t offset, char* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint64_t x = (offset + i) * 0x9E3779B97F4A7C15ull + seed * 0xC2B2AE3D27D4EB4Full;
    x ^= x >> 29;
    out[i] = static_cast<char>(x * 0xBF58476D1CE4E5B9ull >> 56);
  }
  if (offset == 0 && size != 0 && out[0] == 'V') out[0] = 'W';
}

void MakeFile(const fs::path& path, uint32_t seed, uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(kChunk);
  for (uint64_t at = 0; at < size; at += kChunk) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    FillChunk(seed, at, chunk.data(), n);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
  }
}

bool HoldsFile(const fs::path& path, uint32_t seed, uint64_t size) {
  std::error_code error;
  if (fs::file_size(path, error) != size || error) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> got(kChunk), want(kChunk);
  for (uint64_t at = 0; at < size; at += kChunk) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    FillChunk(seed, at, want.data(), n);
    if (!in.read(got.data(), static_cast<std::streamsize>(n)) ||
        std::memcmp(got.data(), want.data(), n) != 0) {
      return false;
    }
  }
  return true;
}

struct Tally {
  std::atomic<int> calls{0}, failed{0}, wrong{0};
};

// One round trip of file `index`: sealed, opened again, compared, removed.
void RoundTrip(Installation& install, const fs::path& folder, uint32_t index, uint64_t size,
               Tally& tally) {
  const std::string name = std::to_string(index);
  const fs::path plain = folder / (name + ".plain"), sealed = folder / (name + ".tvl"),
                 back = folder / (name + ".back");
  tally.calls += 2;
  if (install.Call(Operation::kExportEncrypt, plain, sealed) != RESULT_OK) {
    ++tally.failed;
  } else if (install.Call(Operation::kExportDecrypt, sealed, back) != RESULT_OK) {
    ++tally.failed;
  } else if (!HoldsFile(back, index, size)) {
    ++tally.wrong;
  }
  std::error_code ignored;
  for (const fs::path& path : {plain, sealed, back}) fs::remove(path, ignored);
}

void Print(const char* what, const Tally& tally, double seconds, const fs::path& log) {
  std::error_code ignored;
  const uintmax_t logBytes = fs::file_size(log, ignored);
  std::printf("%s: calls %d, failed %d, wrong %d, %.3f s, peak memory %.1f MiB, log %ju bytes\n",
              what, tally.calls.load(), tally.failed.load(), tally.wrong.load(), seconds,
              static_cast<double>(tavelin::testing::PeakMemoryBytes()) / (1 << 20),
              logBytes == static_cast<uintmax_t>(-1) ? uintmax_t{0} : logBytes);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// THREADS threads, all let go at once; or CALLS round trips taken in turn by WORKERS threads.
int RoundTrips(Installation& install, const fs::path& folder, uint32_t calls, uint32_t threads,
               uint64_t size, const char* what) {
  for (uint32_t i = 0; i < calls; ++i) MakeFile(folder / (std::to_string(i) + ".plain"), i, size);
  std::mutex mutex;
  std::condition_variable started;
  bool go = false;
  std::atomic<uint32_t> next{0};
  Tally tally;
  std::vector<std::thread> pool;
  for (uint32_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      {
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return go; });
      }
      for (uint32_t i; (i = next.fetch_add(1)) < calls;) RoundTrip(install, folder, i, size, tally);
    });
  }
  const auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  started.notify_all();
  for (std::thread& thread : pool) thread.join();
  Print(what, tally, SecondsSince(start), install.LogFile());
  return tally.failed == 0 && tally.wrong == 0 ? 0 : 1;
}

int Repeat(Installation& install, const fs::path& folder, const std::string& operation,
           uint64_t size, uint32_t count) {
  const Operation operations[] = {Operation::kExportEncrypt, Operation::kExportDecrypt,
                                  Operation::kImportEncrypt, Operation::kImportDecrypt};
  const char* const names[] = {"export-encrypt", "export-decrypt", "import-encrypt",
                               "import-decrypt"};
  int which = -1;
  for (int i = 0; i < 4; ++i) {
    if (operation == names[i]) which = i;
  }
  if (which < 0) return 64;
  fs::path source = folder / "source.plain";
  MakeFile(source, 1, size);
  if (which % 2 == 1) {  // a decryption opens what its own encryption sealed
    const fs::path sealed = folder / "source.tvl";
    if (install.Call(operations[which - 1], source, sealed) != RESULT_OK) return 1;
    source = sealed;
  }
  const fs::path target = folder / "target";
  Tally tally;
  std::chrono::steady_clock::duration spent{};
  for (uint32_t i = 0; i < count; ++i) {
    std::error_code ignored;
    fs::remove(target, ignored);  // a new target each time: a replaced one is flushed
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = install.Call(operations[which], source, target);
    spent += std::chrono::steady_clock::now() - start;
    ++tally.calls;
    if (result != RESULT_OK) ++tally.failed;
  }
  const double seconds = std::chrono::duration<double>(spent).count();
  Print(names[which], tally, seconds, install.LogFile());
  std::printf("%s: %.0f calls/s, %.3f ms per call\n", names[which], count / seconds,
              seconds * 1000 / count);
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto number = [&](int i) { return std::strtoull(argv[i], nullptr, 10); };
  if (!((mode == "at-once" && argc == 4) || (mode == "workers" && argc == 5) ||
        (mode == "repeat" && argc == 5))) {
    std::fprintf(stderr,
                 "usage: many_calls at-once THREADS SIZE | workers CALLS WORKERS SIZE | "
                 "repeat OPERATION SIZE COUNT\n");
    return 64;
  }
  const tavelin::testing::ScratchFolder folder("many-calls");
  const fs::path installFolder = folder / "install", files = folder / "files";
  fs::create_directories(installFolder);
  fs::create_directories(files);
  const tavelin::devkit::Outcome made =
      tavelin::devkit::InitInstallation(installFolder, {false, kPinIterations});
  if (!made.ok) {
    std::fprintf(stderr, "many_calls: %s\n", made.message.c_str());
    return 1;
  }
  Installation install(Installation::Options{true, installFolder});
  if (!install.Load()) {
    std::fprintf(stderr, "many_calls: the system library does not load\n");
    return 1;
  }
  if (mode == "at-once") {
    const auto threads = static_cast<uint32_t>(number(2));
    return RoundTrips(install, files, threads, threads, number(3), "at once");
  }
  if (mode == "workers") {
    return RoundTrips(install, files, static_cast<uint32_t>(number(2)),
                      static_cast<uint32_t>(number(3)), number(4), "workers");
  }
  return Repeat(install, files, argv[2], number(3), static_cast<uint32_t>(number(4)));
}
