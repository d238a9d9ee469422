// Two hosts of one host name in two PID namespaces, as containers that share the host name,
// or sandboxes, run them: where the file system has no unnamed files, each writes under a
// temporary name whose process id means nothing to the other, or names none of its
// processes. A slow decryption in one survives the other's write into the same folder,
// whose first write there looks for leftovers. Linux alone, where unshare --pid is allowed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_program.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

constexpr char kUnshare[] = "/usr/bin/unshare";

// The words that run `words` in a PID namespace of its own, with its own /proc as a
// container has, whose first process (id 1) is a shell that starts it, so that it runs as
// process 2 there; the namespace and all in it end when the unshare program does.
std::vector<std::string> AsSecondProcessOfANewSpace(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"--pid",   "--mount-proc", "--kill-child", "/bin/sh",
                                  "-c",      "\"$@\" & wait $!", "sh"};
  all.insert(all.end(), words.begin(), words.end());
  return all;
}

// The words that run `words` as the first process (id 1) of a PID namespace of its own.
std::vector<std::string> AsFirstProcessOfANewSpace(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"--pid", "--mount-proc", "--kill-child"};
  all.insert(all.end(), words.begin(), words.end());
  return all;
}

// The ids of a process's children, as this namespace numbers them.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

// The name of the writer's temporary file in `folder` that process `pid` has open and has
// begun to write, or "". A writer locks its file before its first byte: one with bytes in
// it is locked.
std::string TemporaryFileWrittenBy(pid_t pid, const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.parent_path() != folder) continue;
    const std::string name = target.filename().string();
    if (!name.starts_with(".tavelin-") || !name.ends_with(".tmp")) continue;
    if (fs::file_size(entry.path(), error) > 0 && !error) return name;
  }
  return {};
}

char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');  // the program's name may hold blanks
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// The process id that a temporary name ".tavelin-<host>-<pid>-<n>.tmp" gives.
std::string ProcessInName(const std::string& name) {
  const size_t numberAt = name.rfind('-');
  const size_t processAt = name.rfind('-', numberAt - 1) + 1;
  return name.substr(processAt, numberAt - processAt);
}

bool PidSpacesAllowed() {
  if (!fs::exists(kUnshare)) return false;
  ChildProcess probe(kUnshare, AsFirstProcessOfANewSpace({"/bin/true"}));
  return probe.Started() && probe.Wait() == 0;
}

TEST(TargetProcessSpaces, ASlowWriterSurvivesAWriteFromAnotherPidNamespace) {
  if (!PidSpacesAllowed()) {
    GTEST_SKIP() << "unshare --pid is not permitted here (it needs root or user namespaces)";
  }
  std::unique_ptr<Installation> install = ProvisionedInstallation("spaces");
  ScratchFolder scratch("spaces");
  const std::string plain = RandomContent(32u << 20, 7);
  WriteFile(scratch.Path() / "plain.bin", plain);
  ASSERT_EQ(install->Call(Operation::kExportEncrypt, scratch.Path() / "plain.bin",
                          scratch.Path() / "sealed.tvl"),
            RESULT_OK);
  WriteFile(scratch.Path() / "small.bin", "a small file, sealed into the same folder");
  const fs::path out = fs::canonical(scratch.Path()) / "out";

  // Both hosts find no unnamed files: the shim goes to them alone, through env, since a
  // sanitized build's shim would bring the sanitizer into unshare and the shell as well.
  // In a sanitized host the shim comes before the sanitizer's runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> hostWords = {
      "/usr/bin/env", std::string("LD_PRELOAD=") + NO_UNNAMED_FILES_SHIM,
      "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0",
      HostProgram().string(), "--install", Arg(install->Folder())};
  const auto hostWith = [&](const std::vector<std::string>& words) {
    std::vector<std::string> all = hostWords;
    all.insert(all.end(), words.begin(), words.end());
    return all;
  };

  // The slow writer: caught and stopped while it writes under a temporary name. A
  // host that ends before it is caught proves nothing, so it is started again, a few times.
  std::unique_ptr<ChildProcess> slow;
  pid_t writer = 0;
  std::string temporary;
  for (int attempt = 0; attempt < 3 && temporary.empty(); ++attempt) {
    fs::remove_all(out);
    fs::create_directories(out);
    slow = std::make_unique<ChildProcess>(
        kUnshare, AsSecondProcessOfANewSpace(hostWith({"export-decrypt",
                                                       Arg(scratch.Path() / "sealed.tvl"),
                                                       Arg(out / "plain.out")})));
    ASSERT_TRUE(slow->Started());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (slow->Running() && std::chrono::steady_clock::now() < limit) {
      if (writer == 0) {
        // unshare, its shell (process 1 there), the host (process 2; env became it).
        for (pid_t shell : ChildrenOf(static_cast<pid_t>(slow->Id()))) {
          for (pid_t host : ChildrenOf(shell)) writer = host;
        }
        continue;
      }
      temporary = TemporaryFileWrittenBy(writer, out);
      if (!temporary.empty()) {
        ::kill(writer, SIGSTOP);
        break;
      }
    }
    if (temporary.empty()) {
      slow->Wait();
      writer = 0;
    }
  }
  ASSERT_FALSE(temporary.empty()) << "the slow host was never caught writing";
  for (int wait = 0; wait < 1000 && StateOf(writer) != 'T'; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(StateOf(writer), 'T') << "the slow host did not stop";
  // Its id there names no process in the other namespace, which holds only process 1.
  ASSERT_EQ(ProcessInName(temporary), "2") << temporary;
  // Unchanged for two minutes, as a writer that waits on a slow source: only its lock says
  // that it lives.
  fs::last_write_time(out / temporary, fs::file_time_type::clock::now() - std::chrono::minutes(2));

  ChildProcess quick(kUnshare, AsFirstProcessOfANewSpace(hostWith(
                                   {"export-encrypt", Arg(scratch.Path() / "small.bin"),
                                    Arg(out / "other.tvl")})));
  ASSERT_TRUE(quick.Started());
  EXPECT_EQ(quick.Wait(), 0);
  EXPECT_TRUE(fs::exists(out / temporary)) << "the second host took the slow one's file";

  ::kill(writer, SIGCONT);
  EXPECT_EQ(slow->Wait(), 0);
  EXPECT_TRUE(ReadFile(out / "plain.out") == plain) << "the slow host's target is not whole";
  EXPECT_TRUE(TemporaryNames(out).empty());
}

}  // namespace
}  // namespace tavelin::testing
