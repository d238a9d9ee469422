// A host killed while it decrypts a large container into a target: at several points of the
// write, with and without an older file at the target path, the target's folder afterwards
// holds exactly what it held before. Where a file system has no unnamed files, what such a
// host leaves goes with the next write into that folder; a host killed as it puts the
// target in place leaves the old file or the new one there, never neither; and a write past
// the file-size limit fails as a write, rather than ending the host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_program.h"
#include "platform/build_os.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

constexpr size_t kPlainSize = 256u << 20;

std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename().string()] =
        entry.is_symlink() ? "link" : ReadFile(entry.path());
  }
  return contents;
}

// Kills the host once the new content has reached the given share of `size` bytes (at least
// its first bytes): the write is under way, and the content has no name of its own yet.
bool KillWhenWritten(ChildProcess& host, const fs::path& folder, double fraction, size_t size) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (host.Running() && std::chrono::steady_clock::now() < limit) {
    const int64_t pending = host.PendingBytesIn(folder);
    if (pending > 0 && static_cast<double>(pending) >= fraction * static_cast<double>(size)) {
      host.Kill();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Waits a moment for a killed process's files to be released by the system.
std::map<std::string, std::string> SettledContents(const fs::path& folder,
                                                   const std::map<std::string, std::string>& want) {
  auto contents = FolderContents(folder);
  for (int wait = 0; wait < 500 && contents != want; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    contents = FolderContents(folder);
  }
  return contents;
}

class TargetKillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    install_ = ProvisionedInstallation("kill").release();
    scratch_ = new fs::path(MakeScratchFolder("kill"));
    const fs::path plain = *scratch_ / "plain.bin";
    WriteFile(plain, RandomContent(kPlainSize, 3));
    ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, Sealed()), RESULT_OK);
    fs::remove(plain);
  }
  static void TearDownTestSuite() {
    delete install_;
    delete scratch_;
  }

  static fs::path Sealed() { return *scratch_ / "sealed.tvl"; }
  static fs::path Out() { return *scratch_ / "out"; }
  void SetUp() override {
    fs::remove_all(Out());
    fs::create_directories(Out());
  }

  static std::vector<std::string> Decrypt(const fs::path& source, const fs::path& target) {
    return {"--install", Arg(install_->Folder()), "export-decrypt", "--force", Arg(source),
            Arg(target)};
  }

  static Installation* install_;
  static fs::path* scratch_;
};
Installation* TargetKillTest::install_ = nullptr;
fs::path* TargetKillTest::scratch_ = nullptr;

TEST_F(TargetKillTest, AHostKilledWhileWritingLeavesTheFolderAsItWas) {
  for (bool olderTarget : {false, true}) {
    for (double fraction : {0.0, 0.5, 0.9}) {
      SCOPED_TRACE((olderTarget ? "an older target, killed at " : "no target, killed at ") +
                   std::to_string(fraction));
      fs::remove_all(Out());
      fs::create_directories(Out());
      if (olderTarget) WriteFile(Out() / "plain.out", "an older plain file that must survive");
      const auto before = FolderContents(Out());

      // An older target is replaced only when the host is told to.
      std::vector<std::string> args = {"--install", Arg(install_->Folder()), "export-decrypt",
                                       Arg(Sealed()), Arg(Out() / "plain.out")};
      if (olderTarget) args.push_back("--force");
      // (On Windows the file exists a moment before it is marked for deletion; it is marked
      // before anything is written to it.) Near the end the window is a few tens of
      // milliseconds, which a busy machine can let pass unseen: a host that ended before it
      // was killed proves nothing either way, so it is started again, a few times at most.
      bool killed = false;
      for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
        if (attempt > 0) {
          std::printf("  the host ended before it was killed at %.1f; started again\n", fraction);
          fs::remove_all(Out());
          fs::create_directories(Out());
          if (olderTarget) WriteFile(Out() / "plain.out", "an older plain file that must survive");
        }
        ChildProcess host(HostProgram(), args);
        ASSERT_TRUE(host.Started());
        killed = KillWhenWritten(host, Out(), fraction, kPlainSize);
        if (killed) EXPECT_EQ(host.Wait(), -1);
        else host.Wait();
      }
      ASSERT_TRUE(killed) << "the host ended before it was killed, three times";
      const auto after = SettledContents(Out(), before);
      EXPECT_EQ(after.size(), before.size());
      EXPECT_TRUE(after == before) << "the folder changed";
    }
  }
}

// The host is made to find no unnamed files, so it writes under a temporary name of its own,
// and is killed half-way: that file stays behind, with part of the plaintext, until the next
// writer in the folder removes it, once it has not changed for a minute (its time is set
// back here). Files of that name that are not the leftovers of a gone process of this host,
// regular and the caller's, stay, however old.
TEST_F(TargetKillTest, WhatAKilledHostLeftUnderATemporaryNameGoesWithTheNextWriteThere) {
  if (std::string(NO_UNNAMED_FILES_SHIM).empty()) GTEST_SKIP() << "no LD_PRELOAD here";
  WriteFile(Out() / "plain.out", "an older plain file that must survive");
  uint32_t killedId = 0;
  {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The shim comes before the sanitizer's runtime in a sanitized host.
    const EnvironmentSwitch sanitizer(
        "ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    const EnvironmentSwitch shim("LD_PRELOAD", NO_UNNAMED_FILES_SHIM);
    ChildProcess host(HostProgram(), Decrypt(Sealed(), Out() / "plain.out"));
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(KillWhenWritten(host, Out(), 0.5, kPlainSize));
    killedId = host.Id();
    EXPECT_EQ(host.Wait(), -1);
  }
  const std::vector<std::string> left = TemporaryNames(Out());
  ASSERT_EQ(left.size(), 1u) << "the host took the named path and left its file";
  const std::string& leftover = left[0];
  const std::string idPart = "-" + std::to_string(killedId) + "-";
  const size_t at = leftover.rfind(idPart);
  ASSERT_NE(at, std::string::npos) << leftover << " names the host's process";
  const std::string thisHost = leftover.substr(0, at);  // ".tavelin-<host>"
  const std::string gone = std::to_string(killedId);

  // What must stay: a running process's file (process 1 always runs), another host's, a
  // link, and (where files can be given away) another user's.
  WriteFile(Out() / (thisHost + "-1-0.tmp"), "a running writer's");
  WriteFile(Out() / (".tavelin-elsewhere.example-" + gone + "-0.tmp"), "another host's");
  WriteFile(Out() / "aside", "what a link leads to");
  fs::create_symlink("aside", Out() / (thisHost + "-" + gone + "-991.tmp"));
  if (CanChangeOwners()) {
    WriteFile(Out() / (thisHost + "-" + gone + "-992.tmp"), "another user's");
    ChangeOwner(Out() / (thisHost + "-" + gone + "-992.tmp"), 4321, 4321);
  }
  for (const std::string& name : TemporaryNames(Out())) {
    if (fs::is_symlink(Out() / name)) continue;  // it stays for being a link
    fs::last_write_time(Out() / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  }
  auto expected = FolderContents(Out());
  expected.erase(leftover);
  expected["other.tvl"] = "";

  // Sealed by a host of its own: a process sweeps a folder on its first write there only.
  WriteFile(*scratch_ / "small.bin", "a small file, sealed into the same folder");
  ChildProcess sealer(HostProgram(), {"--install", Arg(install_->Folder()), "export-encrypt",
                                      Arg(*scratch_ / "small.bin"), Arg(Out() / "other.tvl")});
  ASSERT_TRUE(sealer.Started());
  ASSERT_EQ(sealer.Wait(), 0);
  auto after = FolderContents(Out());
  ASSERT_TRUE(after.count("other.tvl"));
  after["other.tvl"] = "";
  EXPECT_EQ(after, expected);
  EXPECT_EQ(ReadFile(Out() / "plain.out"), "an older plain file that must survive");
}

// Killed at moments spread over the end of its run, where the new file takes the old one's
// place, a host leaves the target path naming the old file or the whole new one. The path is
// watched all the while: the moment it names no file, the host is killed there, as a power
// cut could end it.
TEST_F(TargetKillTest, AHostKilledAsItReplacesTheTargetLeavesTheOldFileOrTheNew) {
  const std::string plain = RandomContent(8u << 20, 5);
  WriteFile(*scratch_ / "medium.bin", plain);
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, *scratch_ / "medium.bin",
                           *scratch_ / "medium.tvl"),
            RESULT_OK);
  const std::string older = "an older plain file";
  const fs::path target = Out() / "medium.out";
  const auto args = Decrypt(*scratch_ / "medium.tvl", target);

  // How long a whole run takes, from its start to its end.
  WriteFile(target, older);
  const auto started = std::chrono::steady_clock::now();
  {
    ChildProcess host(HostProgram(), args);
    ASSERT_TRUE(host.Started());
    ASSERT_EQ(host.Wait(), 0);
  }
  const auto whole = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(ReadFile(target), plain);

  constexpr int kRuns = 16;
  int olderKept = 0, newerFound = 0, pathEmpty = 0;
  for (int i = 0; i < kRuns; ++i) {
    const int percent = 70 + 40 * i / kRuns;  // past 100: not killed before its end
    SCOPED_TRACE("killed after " + std::to_string(percent) + "% of a run");
    WriteFile(target, older);
    const auto killAt = std::chrono::steady_clock::now() + whole * percent / 100;
    ChildProcess host(HostProgram(), args);
    ASSERT_TRUE(host.Started());
    while (host.Running() && std::chrono::steady_clock::now() < killAt) {
      std::error_code error;
      if (!fs::exists(target, error)) {
        host.Kill();
        ++pathEmpty;
        break;
      }
    }
    host.Kill();
    host.Wait();
    ASSERT_TRUE(fs::exists(target)) << "the target path names no file";
    const std::string now = ReadFile(target);
    EXPECT_TRUE(now == older || now == plain) << "the target holds " << now.size() << " bytes";
    (now == older ? olderKept : newerFound) += 1;
  }
  std::cout << "[ kills    ] " << olderKept << " left the older file, " << newerFound
            << " the new one\n";
  EXPECT_EQ(pathEmpty, 0) << "the target path named no file for a moment";
}

// A host whose file-size limit the target passes: the write fails, the host ends on its own
// with the write-failure line, and the older target stays.
TEST_F(TargetKillTest, AWritePastTheFileSizeLimitFailsAsAWrite) {
  if (platform::kWindows) GTEST_SKIP() << "no file-size limit on Windows";
  const fs::path target = Out() / "plain.out";
  WriteFile(target, "an older plain file that must survive");
  std::vector<std::string> args = {"-c", "ulimit -f 2048 && exec \"$@\"", "sh",
                                   HostProgram().string()};
  for (const std::string& word : Decrypt(Sealed(), target)) args.push_back(word);
  const size_t from = install_->LogLines().size();
  ChildProcess host("/bin/sh", args);
  ASSERT_TRUE(host.Started());
  EXPECT_EQ(host.Wait(), 1);  // not ended by SIGXFSZ
  const std::vector<std::string> lines = Messages(*install_, from);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "FileDe - 文件写入失败");
  EXPECT_EQ(ReadFile(target), "an older plain file that must survive");
  EXPECT_TRUE(TemporaryNames(Out()).empty());
}

}  // namespace
}  // namespace tavelin::testing
