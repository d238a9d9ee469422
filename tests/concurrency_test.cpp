// Several host threads calling the operations of one installation at once. The key device
// keeps one open container per process, so the operations that use it must take turns;
// every call has to succeed all the same, with the right bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

constexpr int kThreads = 8;
constexpr int kRounds = 10;
// The mixed run: each thread goes through all four operations this many times.
constexpr int kMixedThreads = 16;
constexpr int kMixedRounds = 12;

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

}  // namespace
}  // namespace tavelin::testing
