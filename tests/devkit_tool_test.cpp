// tavelin-devkit as an operator runs it: what each command lays out, its refusals and
// exit statuses, and a changed PIN that the system then uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_program.h"
#include "platform/platform.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

class DevkitToolTest : public ::testing::Test {
 protected:
  ProgramRun Devkit(std::vector<std::string> args, const std::string& input = {}) {
    return RunProgram(DevkitProgram(), args, scratch_, input);
  }
  std::string CurrentId(const fs::path& folder) {
    return platform::ReadProfileString((folder / "cer" / "cer.ini").u16string(), "CUR", "id", "",
                                       50);
  }
  std::string PinOf(const fs::path& folder) {
    uint8_t pin[17] = {};
    size_t length = 0;
    const auto status = platform::ReadProtectedSecret(
        (folder / "cer" / platform::ProtectedSecretFileName("pin")).u16string(), pin, 16, &length);
    return status == platform::SecretStatus::kOk ? std::string(reinterpret_cast<char*>(pin), length)
                                                 : "";
  }
  fs::path scratch_ = MakeScratchFolder("devkit-tool");
};

TEST_F(DevkitToolTest, InitLaysOutAnInstallationAndNeverReplacesKeysUnasked) {
  const fs::path folder = scratch_ / "install";
  ProgramRun run = Devkit({"init", Arg(folder), "--pin-iterations", "2000"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"cer.ini", "yar.example.com.pks", "yar.vkd", "partner.example.com.pkm",
                           "p.vkd"}) {
    EXPECT_TRUE(fs::exists(folder / "cer" / name)) << name;
  }
  EXPECT_EQ(CurrentId(folder), "YAR");
  EXPECT_EQ(PinOf(folder).size(), 16u);
  const std::string container = ReadFile(folder / "cer" / "yar.vkd");

  run = Devkit({"init", Arg(folder)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(folder / "cer" / "yar.vkd"), container);

  run = Devkit({"init", Arg(folder), "--force", "--pin-iterations", "2000"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(folder / "cer" / "yar.vkd"), container);

  // The installation works: a file sealed there opens there.
  Installation install(Installation::Options{true, folder});
  WriteFile(scratch_ / "plain.txt", "made by tavelin-devkit");
  ASSERT_EQ(install.Call(Operation::kExportEncrypt, scratch_ / "plain.txt", scratch_ / "x.tvl"),
            RESULT_OK);
  ASSERT_EQ(install.Call(Operation::kExportDecrypt, scratch_ / "x.tvl", scratch_ / "back.txt"),
            RESULT_OK);
  EXPECT_EQ(ReadFile(scratch_ / "back.txt"), "made by tavelin-devkit");
}

TEST_F(DevkitToolTest, InitPairSplitsTheContainersAndSharesThePublicKeys) {
  const fs::path a = scratch_ / "a", b = scratch_ / "b";
  const ProgramRun run = Devkit({"init-pair", Arg(a), Arg(b), "--pin-iterations", "2000"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CurrentId(a), "YAR");
  EXPECT_EQ(CurrentId(b), "01");
  EXPECT_TRUE(fs::exists(a / "cer" / "yar.vkd"));
  EXPECT_FALSE(fs::exists(a / "cer" / "p.vkd"));
  EXPECT_TRUE(fs::exists(b / "cer" / "p.vkd"));
  EXPECT_FALSE(fs::exists(b / "cer" / "yar.vkd"));
  for (const char* name : {"yar.example.com.pks", "partner.example.com.pkm", "cer.ini"}) {
    SCOPED_TRACE(name);
    const std::string inA = ReadFile(a / "cer" / name), inB = ReadFile(b / "cer" / name);
    if (std::string(name) == "cer.ini") {
      EXPECT_EQ(inA.substr(inA.find("[YAR]")), inB.substr(inB.find("[YAR]")));  // all but CUR
    } else {
      EXPECT_EQ(inA, inB);
    }
  }
  EXPECT_NE(PinOf(a), PinOf(b));
}

TEST_F(DevkitToolTest, UseSetsTheCurrentEnterprise) {
  const fs::path folder = scratch_ / "install";
  ASSERT_EQ(Devkit({"init", Arg(folder), "--pin-iterations", "2000"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* idAfter;
  };
  const Case cases[] = {
      {.args = {"use", Arg(folder), "01"}, .status = 0, .idAfter = "01"},
      {.args = {"use", Arg(folder), "YAR"}, .status = 0, .idAfter = "YAR"},
      {.args = {"use", Arg(folder), "yar"}, .status = 1, .idAfter = "YAR"},  // ids are exact
      {.args = {"use", Arg(scratch_ / "nowhere"), "01"}, .status = 1, .idAfter = "YAR"},
      {.args = {"use", Arg(folder)}, .status = 64, .idAfter = "YAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Devkit(c.args).status, c.status);
    EXPECT_EQ(CurrentId(folder), c.idAfter);
  }
}

TEST_F(DevkitToolTest, SetPinResealsTheContainersForTheSystem) {
  const fs::path folder = scratch_ / "install";
  ASSERT_EQ(Devkit({"init", Arg(folder), "--pin-iterations", "2000"}).status, 0);
  Installation install(Installation::Options{true, folder});
  WriteFile(scratch_ / "plain.txt", "sealed before the PIN changed");
  ASSERT_EQ(install.Call(Operation::kExportEncrypt, scratch_ / "plain.txt", scratch_ / "x.tvl"),
            RESULT_OK);

  for (const char* refused : {"\n", "seventeen-chars-x\n", "has blank\n"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Devkit({"set-pin", Arg(folder)}, refused).status, 1);
  }
  ProgramRun run = Devkit({"set-pin", Arg(folder)}, "N3w-pin!\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PinOf(folder), "N3w-pin!");

  // The system opens the older container with the re-sealed key container and new PIN.
  ASSERT_EQ(install.Call(Operation::kExportDecrypt, scratch_ / "x.tvl", scratch_ / "back.txt"),
            RESULT_OK);
  EXPECT_EQ(ReadFile(scratch_ / "back.txt"), "sealed before the PIN changed");
}

// Lines of a program's standard error that start with "NOTE", as libgcrypt's notes do.
std::vector<std::string> NoteLines(const std::string& err) {
  std::vector<std::string> notes;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    if (line.rfind("NOTE", 0) == 0) notes.push_back(line);
    start = end + 1;
  }
  return notes;
}

// The key device writes nothing to a program's standard error, where libgcrypt's notes
// (under Wine, "NOTE: you should run 'diskperf -y' ...") would reach every program that
// seals a file: the provisioning tool, and the host program's four commands at an
// installation the tool made.
TEST_F(DevkitToolTest, ProgramsUsingTheKeyDeviceWriteNoNotes) {
  const fs::path folder = scratch_ / "install";
  const ProgramRun init = Devkit({"init", Arg(folder), "--pin-iterations", "2000"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(NoteLines(init.err), std::vector<std::string>{});
  Installation install(Installation::Options{true, folder});  // the libraries beside cer/
  const fs::path plain = scratch_ / "plain.txt";
  WriteFile(plain, "sealed by the host program");
  const struct {
    const char* command;
    fs::path from, to;
  } calls[] = {
      {"export-encrypt", plain, scratch_ / "export.tvl"},
      {"export-decrypt", scratch_ / "export.tvl", scratch_ / "export.back"},
      {"import-encrypt", plain, scratch_ / "import.tvl"},
      {"import-decrypt", scratch_ / "import.tvl", scratch_ / "import.back"},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.command);
    const ProgramRun run = RunProgram(
        HostProgram(), {"--install", Arg(folder), call.command, Arg(call.from), Arg(call.to)},
        scratch_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NoteLines(run.err), std::vector<std::string>{});
  }
  EXPECT_EQ(ReadFile(scratch_ / "export.back"), "sealed by the host program");
  EXPECT_EQ(ReadFile(scratch_ / "import.back"), "sealed by the host program");
}

// Whether the system can find its configuration in the folder: it does so by a path in the
// ANSI code page (UTF-8 on POSIX; code page 1252 under this Wine, which lacks Chinese).
bool TheAnsiCodePageCarries(const fs::path& folder) {
  return platform::AnsiToWide(platform::WideToAnsi(folder.u16string())) == folder.u16string();
}

TEST_F(DevkitToolTest, FoldersBeyondAsciiAreLaidOutAndNamedWhole) {
  for (const WideName& name : kWideNames) {
    SCOPED_TRACE(name.what);
    // The installation is the file's name made a folder, inside the name's folder.
    const fs::path folder = scratch_ / PathFromUtf8(name.folder) / PathFromUtf8(name.file);
    ProgramRun run = Devkit({"init", Arg(folder), "--pin-iterations", "2000"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "made an installation in " + Arg(folder) + " (current enterprise YAR)\n");
    for (const char* file : {"yar.example.com.pks", "yar.vkd", "partner.example.com.pkm", "p.vkd"}) {
      EXPECT_TRUE(fs::exists(folder / "cer" / file)) << file;
    }
    EXPECT_EQ(CurrentId(folder), "YAR");
    EXPECT_EQ(PinOf(folder).size(), 16u);

    run = Devkit({"init", Arg(folder)});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(Arg(folder / "cer") + " already holds"), std::string::npos) << run.err;

    run = Devkit({"use", Arg(folder), "01"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the current enterprise of " + Arg(folder) + " is 01\n");
    EXPECT_EQ(CurrentId(folder), "01");
    run = Devkit({"set-pin", Arg(folder)}, "N3w-pin!\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PinOf(folder), "N3w-pin!");

    if (TheAnsiCodePageCarries(folder)) {
      // The system works from it: current enterprise 01, with the new PIN.
      Installation install(Installation::Options{true, folder});
      WriteFile(scratch_ / "plain.txt", name.what);
      ASSERT_EQ(install.Call(Operation::kExportEncrypt, scratch_ / "plain.txt", scratch_ / "x.tvl"),
                RESULT_OK);
      ASSERT_EQ(install.Call(Operation::kExportDecrypt, scratch_ / "x.tvl", scratch_ / "back.txt"),
                RESULT_OK);
      EXPECT_EQ(ReadFile(scratch_ / "back.txt"), name.what);
    }
  }
}

TEST_F(DevkitToolTest, UsageErrorsAndHelp) {
  EXPECT_EQ(Devkit({}).status, 64);
  EXPECT_EQ(Devkit({"frobnicate", "x"}).status, 64);
  EXPECT_EQ(Devkit({"init", "x", "--pin-iterations", "many"}).status, 64);
  const ProgramRun help = Devkit({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"init DIR", "init-pair DIR_A DIR_B", "use DIR", "set-pin DIR",
                           "--force", "--pin-iterations"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const ProgramRun version = Devkit({"--version"});
  EXPECT_EQ(version.out, std::string("tavelin-devkit ") + TAVELIN_VERSION + "\n");
}

}  // namespace
}  // namespace tavelin::testing
