// A host killed while it decrypts a large container into a target: at several points of the
// write, with and without an older file at the target path, the target's folder afterwards
// holds exactly what it held before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_program.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

constexpr size_t kPlainSize = 256u << 20;

std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return contents;
}

TEST(TargetKillTest, AHostKilledWhileWritingLeavesTheFolderAsItWas) {
  std::unique_ptr<Installation> install = ProvisionedInstallation("kill");
  const fs::path scratch = MakeScratchFolder("kill");
  const fs::path plain = scratch / "plain.bin", sealed = scratch / "sealed.tvl";
  WriteFile(plain, RandomContent(kPlainSize, 3));
  ASSERT_EQ(install->Call(Operation::kExportEncrypt, plain, sealed), RESULT_OK);
  fs::remove(plain);

  const fs::path out = scratch / "out";
  for (bool olderTarget : {false, true}) {
    for (double fraction : {0.0, 0.5, 0.9}) {
      SCOPED_TRACE((olderTarget ? "an older target, killed at " : "no target, killed at ") +
                   std::to_string(fraction));
      fs::remove_all(out);
      fs::create_directories(out);
      if (olderTarget) WriteFile(out / "plain.out", "an older plain file that must survive");
      const auto before = FolderContents(out);

      // An older target is replaced only when the host is told to.
      std::vector<std::string> args = {"--install", Arg(install->Folder()), "export-decrypt",
                                       Arg(sealed), Arg(out / "plain.out")};
      if (olderTarget) args.push_back("--force");
      ChildProcess host(HostProgram(), args);
      ASSERT_TRUE(host.Started());
      // Killed once the new content has reached the given share of the plaintext (at least
      // its first bytes): the write is under way, and the content has no name yet. (On
      // Windows the file exists a moment before it is marked for deletion; it is marked
      // before anything is written to it.)
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      bool killed = false;
      while (host.Running() && std::chrono::steady_clock::now() < limit) {
        const int64_t pending = host.PendingBytesIn(out);
        if (pending > 0 && static_cast<double>(pending) >= fraction * kPlainSize) {
          host.Kill();
          killed = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_TRUE(killed) << "the host ended before it was killed";
      EXPECT_EQ(host.Wait(), -1);
      // A killed process's files are released by the system a moment after it is gone.
      auto after = FolderContents(out);
      for (int wait = 0; wait < 500 && after != before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = FolderContents(out);
      }
      EXPECT_EQ(after.size(), before.size());
      EXPECT_TRUE(after == before) << "the folder changed";
    }
  }
}

}  // namespace
}  // namespace tavelin::testing
