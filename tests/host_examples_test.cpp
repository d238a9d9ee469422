// The example hosts (examples/c, cpp, csharp, pascal and python) run as a user runs them: a
// file goes from organisation A to B and back through all four operations, a plain file
// handed to a decrypting operation exits with its result code, and usage errors exit with 64.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli_program.h"
#include "platform/build_os.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

using platform::kWindows;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines) {
    if (each == line) return true;
  }
  return false;
}

// The first executable file of this name in a folder of PATH, or an empty path.
fs::path FindOnPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const char listSeparator = kWindows ? ';' : ':';
  const std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(listSeparator, start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    for (const std::string& name : names) {
      const fs::path candidate = fs::path(folder) / name;
      std::error_code error;
      if (!fs::is_regular_file(candidate, error)) continue;
      if (!kWindows) {
        const fs::perms perms = fs::status(candidate, error).permissions();
        if ((perms & fs::perms::others_exec) == fs::perms::none &&
            (perms & fs::perms::owner_exec) == fs::perms::none) {
          continue;
        }
      }
      return candidate;
    }
  }
  return {};
}

// One example host: a program and the words that come before the host's own arguments.
struct Host {
  fs::path program;
  std::vector<std::string> leading;
  // A program linked with the import library gets the Tavelin.dll the loader finds first,
  // in the program's own folder: a copy of it runs from the installation folder.
  bool runsFromTheInstallation = false;
};

// `program` copied into `folder` (once), as a host is installed beside the library.
fs::path CopyInto(const fs::path& program, const fs::path& folder) {
  const fs::path copy = folder / program.filename();
  fs::copy_file(program, copy, fs::copy_options::skip_existing);
  return copy;
}

Host CHost() { return {BuildBinFolder() / HOST_EXAMPLE_C_FILE, {}}; }

// A file name of Chinese characters and one beyond the Basic Multilingual Plane: 报告-📄.bin.
const char kCjkName[] = "\xE6\x8A\xA5\xE5\x91\x8A-\xF0\x9F\x93\x84.bin";

class HostExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProcessVariable("YAROUTPUT_LOG", nullptr); }
  void TearDown() override {
    for (const fs::path& folder : remove_) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  }
  // An installation folder the test made, removed when it ends.
  void Remove(const fs::path& folder) { remove_.push_back(folder); }

  ProgramRun Run(const Host& host, const std::vector<std::string>& args) {
    std::vector<std::string> words = host.leading;
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(host.program, words, scratch_.Path());
  }
  // host INSTALL_DIR OPERATION SOURCE TARGET
  ProgramRun RunIn(const Host& host, const Installation& install, const std::string& operation,
                   const fs::path& source, const fs::path& target) {
    Host placed = host;
    if (host.runsFromTheInstallation) placed.program = CopyInto(host.program, install.Folder());
    return Run(placed, {Arg(install.Folder()), operation, Arg(source), Arg(target)});
  }

  // A to B with the export operations, B to A with the import operations; every step
  // prints its result and exits 0, and both ends get the original bytes back.
  void RoundTrip(const Host& host, const std::string& plainName) {
    const InstallationPair pair = ProvisionedPair("host-example");
    Remove(pair.a->Folder());
    Remove(pair.b->Folder());
    const fs::path plain = scratch_ / PathFromUtf8(plainName);
    const std::string content = RandomContent(40000, 7);
    WriteFile(plain, content);
    const fs::path exported = scratch_ / "exported.tvl", opened = scratch_ / "opened.bin";
    const fs::path imported = scratch_ / "imported.tvl", back = scratch_ / "back.bin";
    struct Step {
      const char* operation;
      const Installation& at;
      fs::path from, to;
      const char* cipherLine;  // the content cipher's line the call logs at `at`
    } steps[] = {
        {"export-encrypt", *pair.a, plain, exported, "FileEn - Sym_Encrypt[0]"},
        {"export-decrypt", *pair.b, exported, opened, "FileDe - Sym_Decrypt[0]"},
        {"import-encrypt", *pair.b, opened, imported, "FileEn - Sym_Encrypt[0]"},
        {"import-decrypt", *pair.a, imported, back, "FileDe - Sym_Decrypt[0]"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.operation);
      const size_t logged = step.at.LogLines().size();
      const ProgramRun run = RunIn(host, step.at, step.operation, step.from, step.to);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(run.out, "0 RESULT_OK\n") << run.err;
      // The call happened in this installation's library: its output library logged the
      // content cipher's result.
      const std::vector<std::string> messages = Messages(step.at, logged);
      EXPECT_TRUE(Contains(messages, step.cipherLine)) << ::testing::PrintToString(messages);
    }
    const std::string sealed = ReadFile(exported);
    ASSERT_GE(sealed.size(), 2u);
    EXPECT_EQ(sealed[0], 'V');
    EXPECT_EQ(sealed[1], 2);  // an export container
    const std::string signed_ = ReadFile(imported);
    ASSERT_GE(signed_.size(), 2u);
    EXPECT_EQ(signed_[0], 'V');
    EXPECT_EQ(signed_[1], 1);  // an import container
    EXPECT_EQ(sealed.find(content.substr(0, 64)), std::string::npos);
    EXPECT_TRUE(ReadFile(opened) == content) << "export-decrypt at B";
    EXPECT_TRUE(ReadFile(back) == content) << "import-decrypt at A";
  }

  // A plain file handed to export-decrypt: the program prints result 3 and exits with it,
  // and writes no target.
  void PlainFileIsNotProtected(const Host& host) {
    const std::unique_ptr<Installation> install = ProvisionedInstallation("host-example-plain");
    Remove(install->Folder());
    const fs::path plain = scratch_ / "plain.bin", target = scratch_ / "never.bin";
    WriteFile(plain, RandomContent(3000, 11));
    const size_t logged = install->LogLines().size();
    const ProgramRun run = RunIn(host, *install, "export-decrypt", plain, target);
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_EQ(run.out, "3 RESULT_NOT_PROTECTED\n") << run.err;
    EXPECT_EQ(Messages(*install, logged),
              std::vector<std::string>{"DataDecrypt_Export 文件不是加密文件"});
    EXPECT_FALSE(fs::exists(target));
  }

  // Wrong word counts, an unknown operation and an empty folder are usage errors: exit 64,
  // the usage text on the error output, nothing on the standard output.
  void UsageErrors(const Host& host) {
    const std::string folder = Arg(scratch_.Path()), file = Arg(scratch_ / "x");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {folder, "export-encrypt", file},
        {folder, "export-encrypt", file, file, file},
        {folder, "seal", file, file},
        {"", "export-encrypt", file, file},
    };
    for (const std::vector<std::string>& args : cases) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const ProgramRun run = Run(host, args);
      EXPECT_EQ(run.status, 64) << run.out << run.err;
      EXPECT_NE(run.err.find("usage: host"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }

  // A Linux command line whose target is not UTF-8 text: refused with `status` and a reason
  // before any call (no result printed), and no file written under any spelling of the name.
  void NonUtf8NamesAreRefused(const Host& host, int status) {
    if (kWindows) GTEST_SKIP() << "a Windows command line is UTF-16 text";
    const std::unique_ptr<Installation> install = ProvisionedInstallation("host-example-utf8");
    Remove(install->Folder());
    const fs::path plain = scratch_ / "plain.bin", targets = scratch_ / "targets";
    WriteFile(plain, RandomContent(1000, 17));
    fs::create_directories(targets);
    const ProgramRun run = Run(host, {Arg(install->Folder()), "export-encrypt", Arg(plain),
                                      Arg(targets) + "/sealed\xFF.tvl"});
    EXPECT_EQ(run.status, status) << run.out << run.err;
    EXPECT_NE(run.out + run.err, "");
    EXPECT_EQ(run.out.find("RESULT_"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_empty(targets));
  }

  // Relative INSTALL_DIR, SOURCE and TARGET, as a user types them: each is taken against the
  // current folder. A file sealed with relative names opens again with relative names.
  void RelativePaths(const Host& host) {
    const std::unique_ptr<Installation> install = ProvisionedInstallation("host-example-rel");
    Remove(install->Folder());
    const std::string content = RandomContent(3000, 23);
    WriteFile(scratch_ / "plain.bin", content);
    const fs::path installDir = fs::relative(install->Folder(), scratch_.Path());
    ASSERT_FALSE(installDir.empty()) << Arg(install->Folder());
    ASSERT_TRUE(installDir.is_relative()) << Arg(installDir);
    Host placed = host;
    if (host.runsFromTheInstallation) placed.program = CopyInto(host.program, install->Folder());
    // The child starts in the test's current folder, moved for the two calls.
    const fs::path before = fs::current_path();
    fs::current_path(scratch_.Path());
    const ProgramRun sealed =
        Run(placed, {Arg(installDir), "export-encrypt", "plain.bin", "sealed.tvl"});
    const ProgramRun opened =
        Run(placed, {Arg(installDir), "export-decrypt", "sealed.tvl", "opened.bin"});
    fs::current_path(before);
    EXPECT_EQ(sealed.status, 0) << sealed.out << sealed.err;
    EXPECT_EQ(opened.status, 0) << opened.out << opened.err;
    EXPECT_TRUE(ReadFile(scratch_ / "opened.bin") == content);
  }

  ScratchFolder scratch_{"host-examples"};
  std::vector<fs::path> remove_;
};

// ---- The C host --------------------------------------------------------------------------

TEST_F(HostExamplesTest, CHostRoundTripsBetweenTwoOrganisations) {
  RoundTrip(CHost(), "plain.bin");
}

// A file name beyond ASCII: the POSIX host converts UTF-8 words by hand (a character
// outside the Basic Multilingual Plane into a surrogate pair); the Windows host receives
// UTF-16 words, which the test's command line carries whole.
const char kNonAsciiName[] = "d\xC3\xB6k\xE2\x82\xAC-\xF0\x9F\x93\x84.bin";  // dök€-📄.bin

TEST_F(HostExamplesTest, CHostConvertsNonAsciiPathsToUtf16) {
  RoundTrip(CHost(), kNonAsciiName);
}

TEST_F(HostExamplesTest, CHostExitsWithTheResultCode) { PlainFileIsNotProtected(CHost()); }

TEST_F(HostExamplesTest, CHostSealingAContainerAgainExitsWithTwo) {
  const std::unique_ptr<Installation> install = ProvisionedInstallation("host-example-again");
  Remove(install->Folder());
  const fs::path plain = scratch_ / "plain.bin", sealed = scratch_ / "sealed.tvl";
  WriteFile(plain, RandomContent(2000, 5));
  ASSERT_EQ(RunIn(CHost(), *install, "export-encrypt", plain, sealed).status, 0);
  const ProgramRun run = RunIn(CHost(), *install, "export-encrypt", sealed, scratch_ / "x.tvl");
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_EQ(run.out, "2 RESULT_ALREADY_PROTECTED\n");
}

TEST_F(HostExamplesTest, CHostUsageErrorsExitWith64) { UsageErrors(CHost()); }

TEST_F(HostExamplesTest, CHostTakesRelativePaths) { RelativePaths(CHost()); }

TEST_F(HostExamplesTest, CHostRefusesNamesThatAreNotUtf8) {
  NonUtf8NamesAreRefused(CHost(), 64);
}

TEST_F(HostExamplesTest, CHostWithoutALibraryInTheFolderExitsWith69) {
  const fs::path empty = scratch_ / "no-installation";
  fs::create_directories(empty);
  const ProgramRun run =
      Run(CHost(), {Arg(empty), "export-encrypt", Arg(scratch_ / "a"), Arg(scratch_ / "b")});
  EXPECT_EQ(run.status, 69) << run.out << run.err;
  EXPECT_NE(run.err.find("could not load"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// ---- The hosts linked with the import library --------------------------------------------

// The C and C++ programs that call the operations through tavelin.h's declarations, bound
// by the loader through lib/libTavelin.dll.a. Only the Windows build makes them: a Linux
// host links libtavelin.so itself, whose names carry no decoration to map.
struct LinkedHost {
  const char* name;  // the end of the test's name
  const char* file;  // the program's file name in the build folder; empty where not built
  // Why this build makes no such program; none: it should have, and the test fails.
  const char* notBuiltBecause = "the linked hosts are Windows programs";
};
const LinkedHost kLinkedHosts[] = {{"C", HOST_LINKED_C_FILE}, {"Cpp", HOST_LINKED_CPP_FILE}};

class LinkedHostTest : public HostExamplesTest,
                       public ::testing::WithParamInterface<LinkedHost> {
 protected:
  void SetUp() override {
    HostExamplesTest::SetUp();
    if (GetParam().file[0] == 0) {
      if (GetParam().notBuiltBecause == nullptr) {
        FAIL() << "the build made no " << GetParam().name << " host: is its compiler installed?";
      }
      GTEST_SKIP() << GetParam().notBuiltBecause;
    }
    if (SANITIZER_BUILD) {
      GTEST_SKIP() << "a program built without the sanitizer cannot load this build's library";
    }
    host_ = {BuildBinFolder() / GetParam().file, {}, /*runsFromTheInstallation=*/true};
  }
  Host host_;
};

TEST_P(LinkedHostTest, RoundTripsBetweenTwoOrganisations) { RoundTrip(host_, "plain.bin"); }

TEST_P(LinkedHostTest, PassesChinesePathsWhole) { RoundTrip(host_, kCjkName); }

TEST_P(LinkedHostTest, RefusesNamesThatAreNotUtf8) { NonUtf8NamesAreRefused(host_, 64); }

TEST_P(LinkedHostTest, TakesRelativePaths) { RelativePaths(host_); }

TEST_P(LinkedHostTest, ExitsWithTheResultCode) { PlainFileIsNotProtected(host_); }

// Usage errors come before the library is looked at: the program runs from the build
// folder here.
TEST_P(LinkedHostTest, UsageErrorsExitWith64) { UsageErrors(host_); }

// Started with another Tavelin.dll than INSTALL_DIR's, the program calls nothing and exits
// with 69: from the build folder (whose Tavelin.dll has no keys beside it) and from B's
// installation (whose library would seal the file with B's keys), asked for A's.
TEST_P(LinkedHostTest, ATavelinDllFromAnotherFolderExitsWith69) {
  const InstallationPair pair = ProvisionedPair("linked-host-elsewhere");
  Remove(pair.a->Folder());
  Remove(pair.b->Folder());
  const fs::path plain = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  WriteFile(plain, RandomContent(2000, 13));
  const fs::path programs[] = {host_.program, CopyInto(host_.program, pair.b->Folder())};
  for (const fs::path& program : programs) {
    SCOPED_TRACE(Arg(program));
    const ProgramRun run = RunProgram(
        program, {Arg(pair.a->Folder()), "export-encrypt", Arg(plain), Arg(target)},
        scratch_.Path());
    EXPECT_EQ(run.status, 69) << run.out << run.err;
    const std::string refusal =
        std::string("not with the ") + TAVELIN_LIBRARY_FILE + " of INSTALL_DIR";
    EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(target));
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LinkedHostTest, ::testing::ValuesIn(kLinkedHosts),
                         [](const ::testing::TestParamInfo<LinkedHost>& test) {
                           return std::string(test.param.name);
                         });

// The Pascal program calls the declarations of the unit include/Tavelin.pas. On Linux it is
// linked with libtavelin.so, which the loader looks for in the program's folder first, as
// Windows looks for Tavelin.dll: so it runs from the installation folder like the programs
// above, and makes the same check.
const LinkedHost kPascalHost[] = {
    {"Pascal", HOST_EXAMPLE_PASCAL_FILE,
     kWindows ? "Debian's fpc has no win32 target: the Pascal host is built for Linux only"
              : nullptr}};

INSTANTIATE_TEST_SUITE_P(PascalHost, LinkedHostTest, ::testing::ValuesIn(kPascalHost),
                         [](const ::testing::TestParamInfo<LinkedHost>& test) {
                           return std::string(test.param.name);
                         });

// ---- The Python host ---------------------------------------------------------------------

class PythonHostTest : public HostExamplesTest {
 protected:
  void SetUp() override {
    HostExamplesTest::SetUp();
    if (SANITIZER_BUILD) {
      GTEST_SKIP() << "python3 is not built with the sanitizer this build's libraries need";
    }
    // The script imports the tavelin module from the source tree, as an installed wheel
    // would give it; -B: no __pycache__ folder there.
    SetProcessVariable("PYTHONPATH", PYTHON_MODULE_FOLDER);
    if (kWindows) {
      // A Windows build runs here under Wine, where only Windows programs can load the
      // DLL: a Python of the host system cannot, and no Windows Python is installed.
      const fs::path python = FindOnPath({"python3.exe", "python.exe"});
      if (python.empty()) {
        GTEST_SKIP() << "no Windows Python on PATH (none is installed under Wine)";
      }
      host_ = {python, {"-B", HOST_EXAMPLE_PYTHON_SCRIPT}};
    } else {
      const fs::path python = FindOnPath({"python3"});
      if (python.empty()) GTEST_SKIP() << "no python3 on PATH";
      host_ = {python, {"-B", HOST_EXAMPLE_PYTHON_SCRIPT}};
    }
  }
  void TearDown() override {
    SetProcessVariable("PYTHONPATH", nullptr);
    HostExamplesTest::TearDown();
  }
  Host host_;
};

TEST_F(PythonHostTest, RoundTripsBetweenTwoOrganisations) { RoundTrip(host_, "plain.bin"); }

TEST_F(PythonHostTest, ConvertsNonAsciiPathsToUtf16) { RoundTrip(host_, kNonAsciiName); }

TEST_F(PythonHostTest, ExitsWithTheResultCode) { PlainFileIsNotProtected(host_); }

TEST_F(PythonHostTest, UsageErrorsExitWith64) { UsageErrors(host_); }

TEST_F(PythonHostTest, RefusesNamesThatAreNotUtf8) { NonUtf8NamesAreRefused(host_, 64); }

TEST_F(PythonHostTest, TakesRelativePaths) { RelativePaths(host_); }

// A 64-bit Windows Python cannot load the 32-bit DLL: the module refuses it, saying why, and
// the script calls nothing. Here the script runs in this machine's 64-bit Python, the module
// told that it is on Windows.
TEST_F(PythonHostTest, ARefusalOfA64BitWindowsPythonSaysWhy) {
  if (kWindows) GTEST_SKIP() << "a Windows Python is what it is";
  if (sizeof(void*) != 8) GTEST_SKIP() << "this machine's Python is not a 64-bit process";
  const std::unique_ptr<Installation> install = ProvisionedInstallation("host-example-64");
  Remove(install->Folder());
  const fs::path plain = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  WriteFile(plain, RandomContent(1000, 19));
  const char* const script =
      "import sys; sys.path.insert(0, sys.argv[1]); import host, tavelin; "
      "tavelin._windows = True; "
      "sys.exit(host.main(['host.py'] + sys.argv[2:]))";
  const fs::path scriptFolder = fs::path(HOST_EXAMPLE_PYTHON_SCRIPT).parent_path();
  const ProgramRun run =
      RunProgram(host_.program, {"-B", "-c", script, Arg(scriptFolder), Arg(install->Folder()),
                                 "export-encrypt", Arg(plain), Arg(target)},
                 scratch_.Path());
  EXPECT_EQ(run.status, 69) << run.out << run.err;
  EXPECT_NE(run.err.find("64-bit process"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("32-bit Python"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(target));
}

// ---- The C# host -------------------------------------------------------------------------

// Mono runs the program the build compiled from examples/csharp with mcs.
class CSharpHostTest : public HostExamplesTest {
 protected:
  void SetUp() override {
    HostExamplesTest::SetUp();
    if (SANITIZER_BUILD) {
      GTEST_SKIP() << "mono is not built with the sanitizer this build's libraries need";
    }
    if (kWindows) {
      GTEST_SKIP() << "the C# host cannot run under Wine here: Debian has no Wine Mono";
    }
    ASSERT_NE(std::string(HOST_EXAMPLE_CSHARP_FILE), "")
        << "the build made no C# host: mcs (Debian's mono-mcs) was not found";
    const fs::path mono = FindOnPath({"mono"});
    ASSERT_FALSE(mono.empty()) << "no mono on PATH (Debian's mono-runtime)";
    host_ = {mono, {Arg(BuildBinFolder() / HOST_EXAMPLE_CSHARP_FILE)}};
  }
  Host host_;
};

TEST_F(CSharpHostTest, RoundTripsBetweenTwoOrganisations) { RoundTrip(host_, "plain.bin"); }

// The delegates pass a string as UTF-16 (CharSet.Unicode) under Mono on Linux too.
TEST_F(CSharpHostTest, PassesChinesePathsWhole) { RoundTrip(host_, kCjkName); }

TEST_F(CSharpHostTest, ExitsWithTheResultCode) { PlainFileIsNotProtected(host_); }

TEST_F(CSharpHostTest, UsageErrorsExitWith64) { UsageErrors(host_); }

TEST_F(CSharpHostTest, TakesRelativePaths) { RelativePaths(host_); }

// Mono itself refuses a word that is not UTF-8 before the program runs, with exit status 255
// and its reason on the standard output.
TEST_F(CSharpHostTest, MonoRefusesNamesThatAreNotUtf8) { NonUtf8NamesAreRefused(host_, 255); }

TEST_F(CSharpHostTest, WithoutALibraryInTheFolderExitsWith69) {
  const fs::path empty = scratch_ / "no-installation";
  fs::create_directories(empty);
  const ProgramRun run =
      Run(host_, {Arg(empty), "export-encrypt", Arg(scratch_ / "a"), Arg(scratch_ / "b")});
  EXPECT_EQ(run.status, 69) << run.out << run.err;
  EXPECT_NE(run.err.find("could not load"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;  // dlerror's words
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tavelin::testing
