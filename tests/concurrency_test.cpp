// Several host threads calling the operations of one installation at once. The key device
// keeps one open container per process, so the operations that use it must take turns;
// every call has to succeed all the same, with the right bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

constexpr int kThreads = 8;
constexpr int kRounds = 10;
// The mixed run: each thread goes through all four operations this many times.
constexpr int kMixedThreads = 16;
constexpr int kMixedRounds = 12;
// The many-calls run: this many threads let go at once, each with a file of this size. Kept
// to what a 32-bit host under Wine holds with its default 2 MiB thread stacks beside
// everything else the machine runs; the bench goes to 256 (bench/README.md).
constexpr int kManyThreads = 64;
constexpr size_t kManySize = size_t{4} << 20;

struct Outcome {
  std::atomic<int> failedCalls{0};
  std::atomic<int> wrongContents{0};
};

// No call met a busy device or any other failure: the log holds the content lines alone.
void ExpectOnlySuccessfulCipherLines(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) {
    EXPECT_TRUE(message == "FileEn - Sym_Encrypt[0]" || message == "FileDe - Sym_Decrypt[0]")
        << message;
  }
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(install_->Load()); }  // before any thread calls

  std::unique_ptr<Installation> install_ = ProvisionedInstallation("threads");
  fs::path scratch_ = MakeScratchFolder("threads-files");
};

TEST_F(ConcurrencyTest, ThreadsDecryptingTheirOwnContainersAllSucceed) {
  // Two containers per thread, protected beforehand, each with content of its own.
  std::vector<std::string> plains;
  std::vector<fs::path> containers;
  for (int i = 0; i < kThreads * 2; ++i) {
    plains.push_back(RandomContent(1000 + 37 * i, 100 + i));
    const fs::path source = scratch_ / ("plain-" + std::to_string(i));
    containers.push_back(scratch_ / ("sealed-" + std::to_string(i) + ".tvl"));
    WriteFile(source, plains.back());
    ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, containers.back()), RESULT_OK);
  }
  const size_t before = install_->LogLines().size();

  Outcome outcome;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int which = t * 2 + round % 2;
        const fs::path back =
            scratch_ / ("back-" + std::to_string(t) + "-" + std::to_string(round));
        if (install_->Call(Operation::kExportDecrypt, containers[which], back) != RESULT_OK) {
          ++outcome.failedCalls;
        } else if (ReadFile(back) != plains[which]) {
          ++outcome.wrongContents;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(outcome.failedCalls, 0);
  EXPECT_EQ(outcome.wrongContents, 0);
  // No call met a busy device or any other failure: only the content lines.
  const std::vector<std::string> messages = Messages(*install_, before);
  EXPECT_EQ(messages, std::vector<std::string>(kThreads * kRounds, "FileDe - Sym_Decrypt[0]"));
}

TEST_F(ConcurrencyTest, SigningAndDecryptingThreadsShareTheKeyContainer) {
  const std::string exportPlain = RandomContent(2048, 7);
  const fs::path exported = scratch_ / "exported.tvl";
  WriteFile(scratch_ / "export.plain", exportPlain);
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, scratch_ / "export.plain", exported),
            RESULT_OK);

  // Half the threads sign (import encryption), half open an export container: both reach
  // the key container.
  Outcome outcome;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string tag = std::to_string(t);
      const std::string plain = RandomContent(500 + t, 200 + t);
      const fs::path source = scratch_ / ("import-" + tag + ".plain");
      if (t % 2 == 0) WriteFile(source, plain);
      for (int round = 0; round < kRounds; ++round) {
        const fs::path out = scratch_ / ("out-" + tag + "-" + std::to_string(round));
        if (t % 2 == 0) {
          if (install_->Call(Operation::kImportEncrypt, source, out) != RESULT_OK) {
            ++outcome.failedCalls;
            continue;
          }
          // Import decryption needs no key container; it checks the signature just made.
          const fs::path back = out.string() + ".back";
          if (install_->Call(Operation::kImportDecrypt, out, back) != RESULT_OK) {
            ++outcome.failedCalls;
          } else if (ReadFile(back) != plain) {
            ++outcome.wrongContents;
          }
        } else if (install_->Call(Operation::kExportDecrypt, exported, out) != RESULT_OK) {
          ++outcome.failedCalls;
        } else if (ReadFile(out) != exportPlain) {
          ++outcome.wrongContents;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(outcome.failedCalls, 0);
  EXPECT_EQ(outcome.wrongContents, 0);
  ExpectOnlySuccessfulCipherLines(Messages(*install_));
}

TEST_F(ConcurrencyTest, AllFourOperationsMixedAcrossSixteenThreads) {
  // Every thread seals its own content both ways and opens what it sealed, so the random
  // file keys, the signatures, the key container and the targets are all in play at once;
  // the threads start at different operations so that each kind meets every other.
  Outcome outcome;
  std::vector<std::thread> threads;
  for (int t = 0; t < kMixedThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string tag = std::to_string(t);
      // Every fourth thread's content spans two pieces of the block path, whose reading and
      // writing run on threads of their own.
      const size_t size = t % 4 == 0 ? (size_t{1} << 20) + 300 + t : 300 + 61 * t;
      const std::string plain = RandomContent(size, 400 + t);
      const fs::path source = scratch_ / ("mixed-" + tag + ".plain");
      WriteFile(source, plain);
      for (int round = 0; round < kMixedRounds; ++round) {
        const std::string name = "mixed-" + tag + "-" + std::to_string(round);
        const bool exportFirst = (t + round) % 2 == 0;
        for (int half = 0; half < 2; ++half) {
          const bool exporting = (half == 0) == exportFirst;
          const fs::path sealed = scratch_ / (name + (exporting ? ".exp" : ".imp"));
          const fs::path back = sealed.string() + ".back";
          if (install_->Call(exporting ? Operation::kExportEncrypt : Operation::kImportEncrypt,
                             source, sealed) != RESULT_OK ||
              install_->Call(exporting ? Operation::kExportDecrypt : Operation::kImportDecrypt,
                             sealed, back) != RESULT_OK) {
            ++outcome.failedCalls;
          } else if (ReadFile(back) != plain) {
            ++outcome.wrongContents;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(outcome.failedCalls, 0);
  EXPECT_EQ(outcome.wrongContents, 0);
  ExpectOnlySuccessfulCipherLines(Messages(*install_));
}

// The bytes of file `seed` from `offset` on, made again to compare, so that no thread holds
// a whole file: the host's memory stays the library's to measure.
void FillChunk(int seed, size_t offset, char* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint64_t x = (offset + i) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(seed) * 0xC2B2AE3Dull;
    x ^= x >> 29;
    out[i] = static_cast<char>(x * 0xBF58476D1CE4E5B9ull >> 56);
  }
  if (offset == 0 && size != 0 && out[0] == 'V') out[0] = 'W';  // never a container's mark
}

constexpr size_t kChunk = 64 << 10;

void WriteChunked(const fs::path& path, int seed, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(kChunk);
  for (size_t at = 0; at < size; at += kChunk) {
    const size_t n = std::min(kChunk, size - at);
    FillChunk(seed, at, chunk.data(), n);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
  }
}

bool HoldsChunked(const fs::path& path, int seed, size_t size) {
  std::error_code error;
  if (fs::file_size(path, error) != size || error) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> got(kChunk), want(kChunk);
  for (size_t at = 0; at < size; at += kChunk) {
    const size_t n = std::min(kChunk, size - at);
    FillChunk(seed, at, want.data(), n);
    if (!in.read(got.data(), static_cast<std::streamsize>(n)) ||
        std::memcmp(got.data(), want.data(), n) != 0) {
      return false;
    }
  }
  return true;
}

// Many threads of a plain host let go at once, each sealing a file of several pieces and
// opening it again: the calls beyond what the process's budget for content buffers holds
// wait for their turn instead of failing, every one succeeds with its own bytes, and the
// process's memory follows the budget, not the calls in progress (each ring alone is 8 MiB).
TEST_F(ConcurrencyTest, ManyThreadsAtOnceAllSucceed) {
  for (int t = 0; t < kManyThreads; ++t) {
    WriteChunked(scratch_ / ("many-" + std::to_string(t)), t, kManySize);
  }
  const uint64_t peakBefore = PeakMemoryBytes();
  std::mutex mutex;
  std::condition_variable started;
  bool go = false;
  Outcome outcome;
  std::vector<std::thread> threads;
  for (int t = 0; t < kManyThreads; ++t) {
    threads.emplace_back([&, t] {
      {
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return go; });
      }
      const fs::path plain = scratch_ / ("many-" + std::to_string(t));
      const fs::path sealed = plain.string() + ".tvl", back = plain.string() + ".back";
      if (install_->Call(Operation::kExportEncrypt, plain, sealed) != RESULT_OK ||
          install_->Call(Operation::kExportDecrypt, sealed, back) != RESULT_OK) {
        ++outcome.failedCalls;
      } else if (!HoldsChunked(back, t, kManySize)) {
        ++outcome.wrongContents;
      }
      std::error_code ignored;
      for (const fs::path& path : {plain, sealed, back}) fs::remove(path, ignored);
    });
  }
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  started.notify_all();
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(outcome.failedCalls, 0);
  EXPECT_EQ(outcome.wrongContents, 0);
  // The budget (128 MiB at most) and room beside it; 64 rings alone would take 512 MiB.
  if (peakBefore != 0 && !SANITIZED_MEMORY) {
    EXPECT_LT(PeakMemoryBytes() - peakBefore, uint64_t{192} << 20);
  }
  std::vector<std::string> expected(kManyThreads, "FileEn - Sym_Encrypt[0]");
  expected.resize(2 * kManyThreads, "FileDe - Sym_Decrypt[0]");
  std::vector<std::string> messages = Messages(*install_);
  std::sort(messages.begin(), messages.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages, expected);
}

}  // namespace
}  // namespace tavelin::testing
