// tavelin-devkit as an operator runs it: what each command lays out, its refusals and
// exit statuses (each refusal before anything is written), and a changed PIN that the
// system then uses, typed at a terminal or given on standard input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli_program.h"
#ifndef _WIN32
#include "cli_terminal.h"
#endif
#include "platform/ansi_text.h"
#include "platform/host_services.h"
#include "platform/profile.h"
#include "platform/secrets.h"
#include "support/file_access.h"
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
  // Everything a folder holds, each path with its content ("" for a folder).
  std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(folder)) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      contents[Arg(entry.path().lexically_relative(folder))] =
          entry.is_directory() ? "" : ReadFile(entry.path());
    }
    return contents;
  }
  fs::path scratch_ = MakeScratchFolder("devkit-tool");
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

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
      // ids are exact: a usage error
      {.args = {"use", Arg(folder), "yar"}, .status = 64, .idAfter = "YAR"},
      {.args = {"use", Arg(folder), "02"}, .status = 64, .idAfter = "YAR"},
      {.args = {"use", Arg(scratch_ / "nowhere"), "01"}, .status = 1, .idAfter = "YAR"},
      {.args = {"use", Arg(folder)}, .status = 64, .idAfter = "YAR"},
      {.args = {"use", Arg(folder), "01", "YAR"}, .status = 64, .idAfter = "YAR"},
      {.args = {"use", Arg(folder), "01", "--force"}, .status = 64, .idAfter = "YAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Devkit(c.args).status, c.status);
    EXPECT_EQ(CurrentId(folder), c.idAfter);
  }
}

TEST_F(DevkitToolTest, UseRefusesAnEnterpriseWhoseKeyContainerIsMissing) {
  const fs::path a = scratch_ / "a", b = scratch_ / "b";
  ASSERT_EQ(Devkit({"init-pair", Arg(a), Arg(b), "--pin-iterations", "2000"}).status, 0);
  const std::string iniA = ReadFile(a / "cer" / "cer.ini");
  ProgramRun run = Devkit({"use", Arg(a), "01"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tavelin-devkit: the installation in " + Arg(a) +
                         " holds no key container of enterprise 01 (" + Arg(a / "cer" / "p.vkd") +
                         " is missing)\n");
  EXPECT_EQ(ReadFile(a / "cer" / "cer.ini"), iniA);
  run = Devkit({"use", Arg(b), "YAR"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(Arg(b / "cer" / "yar.vkd")), std::string::npos) << run.err;
  EXPECT_EQ(CurrentId(b), "01");
  // Each side may name itself current again.
  EXPECT_EQ(Devkit({"use", Arg(a), "YAR"}).status, 0);
  EXPECT_EQ(Devkit({"use", Arg(b), "01"}).status, 0);
}

TEST_F(DevkitToolTest, InitPairRefusesOneFolderNamedTwice) {
  const fs::path a = scratch_ / "a";
  const std::vector<std::pair<std::string, std::string>> spellings = {
      {Arg(a), Arg(a)},
      {Arg(a), Arg(a / ".")},
      {Arg(a), Arg(scratch_ / "x" / ".." / "a")},
      {Arg(a), Arg(a) + "/"},
  };
  for (const auto& [first, second] : spellings) {
    SCOPED_TRACE(second);
    const ProgramRun run = Devkit({"init-pair", first, second, "--pin-iterations", "2000"});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, "tavelin-devkit: " + first + " and " + second +
                           " are one folder; a pair takes two; see tavelin-devkit init-pair --help\n");
    EXPECT_FALSE(fs::exists(a));
  }
  // A folder that exists, and a link to it.
  fs::create_directories(a);
  std::error_code error;
  fs::create_directory_symlink(a, scratch_ / "link", error);
  if (!error) {
    EXPECT_EQ(Devkit({"init-pair", Arg(a), Arg(scratch_ / "link")}).status, 64);
    EXPECT_EQ(Contents(a), (std::map<std::string, std::string>{}));
  }
}

TEST_F(DevkitToolTest, InitPairChecksBothFoldersBeforeWritingEither) {
  const fs::path a = scratch_ / "a", b = scratch_ / "b";
  ASSERT_EQ(Devkit({"init", Arg(b), "--pin-iterations", "2000"}).status, 0);
  const auto before = Contents(b);
  const ProgramRun run = Devkit({"init-pair", Arg(a), Arg(b), "--pin-iterations", "2000"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(Arg(b / "cer") + " already holds"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(Contents(b) == before);
}

// The program copied alone, without the libraries an installation copies from beside it:
// it names what it lacks and writes nothing.
TEST_F(DevkitToolTest, WithoutItsLibrariesItRefusesBeforeWritingAnything) {
  const fs::path alone = MakeScratchFolder("devkit-alone");
  const fs::path program = alone / DevkitProgram().filename();
  fs::copy_file(DevkitProgram(), program);
  const fs::path a = scratch_ / "a", b = scratch_ / "b";
  const std::vector<std::vector<std::string>> commands = {
      {"init", Arg(a), "--pin-iterations", "2000"},
      {"init-pair", Arg(a), Arg(b), "--pin-iterations", "2000"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const ProgramRun run = RunProgram(program, args, scratch_);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    for (const char* name : {TAVELIN_LIBRARY_FILE, OUTPUT_LIBRARY_FILE, KEY_DEVICE_LIBRARY_FILE}) {
      EXPECT_NE(lines[0].find(name), std::string::npos) << name << ": " << run.err;
    }
    EXPECT_NE(lines[0].find("nothing was written"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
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

// A PIN setting that no longer unlocks the containers is mended: set-pin asks for their
// current PIN too, and a wrong one changes nothing.
TEST_F(DevkitToolTest, SetPinMendsASettingThatNoLongerUnlocksTheContainers) {
  const fs::path folder = scratch_ / "install";
  ASSERT_EQ(Devkit({"init", Arg(folder), "--pin-iterations", "2000"}).status, 0);
  const std::string current = PinOf(folder);
  const std::string wrong = "not-the-pin";
  ASSERT_TRUE(platform::WriteProtectedSecret(
      (folder / "cer" / platform::ProtectedSecretFileName("pin")).u16string(),
                                             reinterpret_cast<const uint8_t*>(wrong.data()),
                                             wrong.size()));
  const std::string container = ReadFile(folder / "cer" / "yar.vkd");

  ProgramRun run = Devkit({"set-pin", Arg(folder)}, "N3w-pin!\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("does not unlock"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("current PIN on the line after the new one"), std::string::npos)
      << run.err;
  run = Devkit({"set-pin", Arg(folder)}, "N3w-pin!\nwrong-again\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the PIN given does not unlock"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(folder / "cer" / "yar.vkd"), container);
  EXPECT_EQ(PinOf(folder), wrong);

  run = Devkit({"set-pin", Arg(folder)}, "N3w-pin!\n" + current + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PinOf(folder), "N3w-pin!");
  Installation install(Installation::Options{true, folder});
  WriteFile(scratch_ / "plain.txt", "sealed after the PIN was mended");
  ASSERT_EQ(install.Call(Operation::kExportEncrypt, scratch_ / "plain.txt", scratch_ / "x.tvl"),
            RESULT_OK);
  ASSERT_EQ(install.Call(Operation::kExportDecrypt, scratch_ / "x.tvl", scratch_ / "back.txt"),
            RESULT_OK);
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
    if (!TheAnsiCodePageCarries(folder)) {
      // A folder the system could never find its files in is refused, its characters and
      // the code page named, and nothing is made.
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.err.find("which the ANSI code page (code page " +
                             std::to_string(platform::AnsiCodePage()) + ") cannot hold"),
                std::string::npos) << run.err;
      // Code page 1252, Wine's here, lacks the Chinese characters and the one beyond the BMP.
      const std::map<std::string, std::string> outside = {
          {"a Chinese file name", "报告"},
          {"a Chinese folder with a blank, an accented file", "报告"},
          {"a character beyond the BMP", "📄"}};
      if (outside.count(name.what) != 0 && platform::AnsiCodePage() == 1252) {
        EXPECT_NE(run.err.find(" holds " + outside.at(name.what) + ", which"), std::string::npos)
            << run.err;
      }
      EXPECT_FALSE(fs::exists(folder / "cer"));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "made an installation in " + Arg(folder) + " (current enterprise YAR)\n");
    // It ends with the command that uses the installation, its folder quoted if it holds a
    // blank.
    const bool blank = Arg(folder).find(' ') != std::string::npos;
    const std::string word = blank ? "\"" + Arg(folder) + "\"" : Arg(folder);
    EXPECT_NE(run.out.find("seal a file with it: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" --install " + word + " export-encrypt FILE FILE.tvl\n"),
              std::string::npos) << run.out;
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

// A devkit package's own folder holds the program and the libraries: init there takes
// them as they are, and the folder becomes an installation the host program uses.
TEST_F(DevkitToolTest, InitInTheProgramsOwnFolderKeepsItsLibraries) {
  const fs::path own = MakeScratchFolder("devkit-own");
  const fs::path program = own / DevkitProgram().filename();
  fs::copy_file(DevkitProgram(), program);
  std::map<std::string, std::string> libraries;
  for (const char* name : {TAVELIN_LIBRARY_FILE, OUTPUT_LIBRARY_FILE, KEY_DEVICE_LIBRARY_FILE}) {
    fs::copy_file(DevkitProgram().parent_path() / name, own / name);
    libraries[name] = ReadFile(own / name);
  }
  const ProgramRun run = RunProgram(program, {"init", Arg(own), "--pin-iterations", "2000"}, scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const auto& [name, bytes] : libraries) EXPECT_EQ(ReadFile(own / name), bytes) << name;
  EXPECT_EQ(CurrentId(own), "YAR");
  WriteFile(scratch_ / "plain.txt", "a report");
  EXPECT_EQ(RunProgram(HostProgram(), {"--install", Arg(own), "export-encrypt",
                                       Arg(scratch_ / "plain.txt"), Arg(scratch_ / "sealed.tvl")},
                       scratch_)
                .status,
            0);
}

#ifndef _WIN32
// Started by its bare name from the PATH, as a shell starts an installed program, it still
// finds its own folder and the libraries there.
TEST_F(DevkitToolTest, StartedByItsNameFromThePathItFindsItsFolder) {
  const std::string path = Arg(DevkitProgram().parent_path()) + ":" + std::getenv("PATH");
  const EnvironmentSwitch searched("PATH", path);
  const std::string name = Arg(DevkitProgram().filename());
  const ProgramRun run =
      RunProgram("/bin/sh", {"-c", name + " init \"$0\" --pin-iterations 2000",
                             Arg(scratch_ / "installed")},
                 scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CurrentId(scratch_ / "installed"), "YAR");
}
#endif

// An init that fails half-way takes away what it made: here cer/ cannot be made, since a
// file stands in its place, after the libraries were copied.
TEST_F(DevkitToolTest, AnInitThatFailsLeavesNothingItMade) {
  const fs::path folder = scratch_ / "install";
  fs::create_directories(folder);
  WriteFile(folder / "cer", "in the way");
  const ProgramRun run = Devkit({"init", Arg(folder), "--pin-iterations", "2000"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  // The libraries it had copied are gone again; the file in cer/'s place is untouched.
  EXPECT_EQ(Contents(folder), (std::map<std::string, std::string>{{"cer", "in the way"}}));
}

#ifndef _WIN32
// Interrupted at the PIN prompt, the program gives the terminal its echo back before it
// ends by the interrupt, as the shell expects; nothing was changed.
TEST_F(DevkitToolTest, CtrlCAtThePinPromptLeavesTheTerminalEchoing) {
  const fs::path folder = scratch_ / "install";
  ASSERT_EQ(Devkit({"init", Arg(folder), "--pin-iterations", "2000"}).status, 0);
  const std::string pin = PinOf(folder);
  const TerminalRun run =
      RunOnTerminal(DevkitProgram(), {"set-pin", Arg(folder)}, {{"new PIN: ", "\x03"}});
  EXPECT_EQ(run.signal, SIGINT) << run.shown;
  EXPECT_TRUE(run.echoesAtEnd) << run.shown;
  EXPECT_EQ(PinOf(folder), pin);
}

// set-pin finds a folder that is no installation before it asks for anything.
TEST_F(DevkitToolTest, SetPinRefusesANonInstallationBeforeAsking) {
  const fs::path folder = scratch_ / "empty";
  fs::create_directories(folder);
  const TerminalRun run = RunOnTerminal(DevkitProgram(), {"set-pin", Arg(folder)}, {});
  EXPECT_EQ(run.status, 1) << run.shown;
  EXPECT_EQ(run.shown.find("PIN:"), std::string::npos) << run.shown;
  EXPECT_NE(run.shown.find(Arg(folder) + " is no installation (it holds no " +
                           Arg(folder / "cer" / "cer.ini") + "); nothing was asked or changed"),
            std::string::npos)
      << run.shown;
}

// On a terminal the PIN is asked twice and never shown; two different answers change
// nothing.
TEST_F(DevkitToolTest, SetPinOnATerminalAsksTwiceWithoutEcho) {
  const fs::path folder = scratch_ / "install";
  ASSERT_EQ(Devkit({"init", Arg(folder), "--pin-iterations", "2000"}).status, 0);
  const std::string pin = PinOf(folder), container = ReadFile(folder / "cer" / "yar.vkd");

  TerminalRun run = RunOnTerminal(DevkitProgram(), {"set-pin", Arg(folder)},
                                  {{"new PIN: ", "First-pin1"}, {"the new PIN again: ", "Other-pin2"}});
  EXPECT_EQ(run.status, 1) << run.shown;
  EXPECT_NE(run.shown.find("the two PINs typed differ; nothing was changed"), std::string::npos)
      << run.shown;
  EXPECT_EQ(run.shown.find("First-pin1"), std::string::npos) << run.shown;
  EXPECT_EQ(run.shown.find("Other-pin2"), std::string::npos) << run.shown;
  EXPECT_EQ(PinOf(folder), pin);
  EXPECT_EQ(ReadFile(folder / "cer" / "yar.vkd"), container);

  run = RunOnTerminal(DevkitProgram(), {"set-pin", Arg(folder)},
                      {{"new PIN: ", "Same-pin3"}, {"the new PIN again: ", "Same-pin3"}});
  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(run.shown.find("Same-pin3"), std::string::npos) << run.shown;
  EXPECT_NE(run.shown.find("the key containers of " + Arg(folder) + " take the new PIN"),
            std::string::npos)
      << run.shown;
  EXPECT_EQ(PinOf(folder), "Same-pin3");
}
#endif

TEST_F(DevkitToolTest, UsageErrorsAreOneLineAndExit64) {
  const fs::path folder = scratch_ / "install";
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{}, "tavelin-devkit: no command given; see tavelin-devkit --help"},
      {{"frobnicate", "x"}, "tavelin-devkit: no such command: frobnicate; see tavelin-devkit --help"},
      {{"init", Arg(folder), "--fast"},
       "tavelin-devkit: unknown option --fast; see tavelin-devkit init --help"},
      {{"init", Arg(folder), "--pin-iterations", "many"},
       "tavelin-devkit: --pin-iterations takes a number from 1000 to 10000000; see "
       "tavelin-devkit init --help"},
      // The lowest count the key device takes is the message's too.
      {{"init", Arg(folder), "--pin-iterations", "999"},
       "tavelin-devkit: --pin-iterations takes a number from 1000 to 10000000; see "
       "tavelin-devkit init --help"},
      // An empty name would lay out the current folder.
      {{"init", ""},
       "tavelin-devkit: a folder's name is empty (for the current folder write .); see "
       "tavelin-devkit init --help"},
      {{"init-pair", Arg(folder), ""},
       "tavelin-devkit: a folder's name is empty (for the current folder write .); see "
       "tavelin-devkit init-pair --help"},
      {{"init", Arg(folder), "--pin-iterations"},
       "tavelin-devkit: --pin-iterations needs a value; see tavelin-devkit init --help"},
      {{"init"}, "tavelin-devkit: init takes one folder; see tavelin-devkit init --help"},
      {{"init", Arg(folder), Arg(folder)},
       "tavelin-devkit: init takes one folder; see tavelin-devkit init --help"},
      {{"init-pair", Arg(folder)},
       "tavelin-devkit: init-pair takes two folders; see tavelin-devkit init-pair --help"},
      {{"use", Arg(folder), "02"},
       "tavelin-devkit: the current id is YAR or 01 (exactly so), not 02; see tavelin-devkit use "
       "--help"},
      {{"set-pin"}, "tavelin-devkit: set-pin takes one folder; see tavelin-devkit set-pin --help"},
      {{"set-pin", Arg(folder), "--pin-iterations", "2000"},
       "tavelin-devkit: set-pin takes no options but --help; see tavelin-devkit set-pin --help"},
      {{"init", Arg(folder), "--version"},
       "tavelin-devkit: --version stands alone; see tavelin-devkit init --help"},
      {{"help", "frobnicate"}, "tavelin-devkit: no such command: frobnicate; see tavelin-devkit --help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ProgramRun run = Devkit(c.args);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, std::string(c.line) + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DevkitToolTest, HelpForTheProgramAndEachCommand) {
  const ProgramRun help = Devkit({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"init DIR", "init-pair DIR_A DIR_B", "use DIR YAR|01", "set-pin DIR",
                           "--force", "--pin-iterations N", "--version", "64 a usage error"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(Devkit({"help"}).out, help.out);
  const struct {
    const char* command;
    std::vector<std::string> mentions;
    std::vector<std::string> absent;
  } cases[] = {
      {"init",
       {"Usage: tavelin-devkit init [--force] [--pin-iterations N] DIR\n", "cer/cer.ini",
        "--pin-iterations N  PBKDF2 iterations for new key containers", "never replaced"},
       {"--version"}},
      {"init-pair", {"Usage: tavelin-devkit init-pair [--force] [--pin-iterations N] DIR_A DIR_B\n",
                     "not one folder named twice"}, {"--version"}},
      {"use", {"Usage: tavelin-devkit use DIR YAR|01\n", "key container"}, {"--force"}},
      {"set-pin", {"Usage: tavelin-devkit set-pin DIR\n", "1 to 16", "twice", "standard input"},
       {"--force", "--pin-iterations"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProgramRun run = Devkit({c.command, "--help"});
    EXPECT_EQ(run.status, 0);
    for (const std::string& mention : c.mentions) {
      EXPECT_NE(run.out.find(mention), std::string::npos) << mention << "\n" << run.out;
    }
    for (const std::string& word : c.absent) {
      EXPECT_EQ(run.out.find(word), std::string::npos) << word << "\n" << run.out;
    }
    EXPECT_EQ(Devkit({"help", c.command}).out, run.out);
  }
  for (const char* option : {"--version", "-V"}) {
    EXPECT_EQ(Devkit({option}).out, std::string("tavelin-devkit ") + TAVELIN_VERSION + "\n");
  }
}

// check: the key device's own verdict on each key file cer.ini names, for a good
// installation and for broken ones, each file taken back after its row.
TEST_F(DevkitToolTest, CheckNamesEachKeyFileTheDeviceRefuses) {
  const fs::path folder = scratch_ / "checked";
  const fs::path cer = folder / "cer";
  ASSERT_EQ(Devkit({"init", Arg(folder), "--pin-iterations", "2000"}).status, 0);
  const std::string good = "YAR key container cer/yar.vkd: good layout (the PIN is not tried)";
  ProgramRun run = Devkit({"check", Arg(folder)});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0].rfind("YAR public-key file cer/yar.example.com.pks: good (identity ", 0), 0u);
  EXPECT_EQ(lines[1], good);
  EXPECT_EQ(lines[2].rfind("01 public-key file cer/partner.example.com.pkm: good (identity ", 0),
            0u);
  EXPECT_EQ(lines[3], "01 key container cer/p.vkd: good layout (the PIN is not tried)");
  EXPECT_EQ(lines[4], "the key device takes every key file there");

  const std::string malformed =
      "refused: does not follow its format (damaged, truncated or too large) "
      "(IPK_ERR_FILE_MALFORMED)";
  const std::string notAFile =
      "refused: is no regular file (a folder, a pipe, a device), or reading it failed "
      "(IPK_ERR_FILE_UNREADABLE)";
  struct Broken {
    const char* what;
    const char* file;
    void (*damage)(const fs::path& file);
    std::string line;  // the file's line; the others stay good
    bool replaces = false;  // the damage goes where the file was taken away
    int status = 1;
    bool posixOnly = false;
  };
  const Broken cases[] = {
      {.what = "a truncated key container",
       .file = "yar.vkd",
       .damage = [](const fs::path& f) { WriteFile(f, ReadFile(f).substr(0, 100)); },
       .line = "YAR key container cer/yar.vkd: " + malformed},
      {.what = "a public-key file whose comment was edited",
       .file = "partner.example.com.pkm",
       .damage =
           [](const fs::path& f) {
             std::string text = ReadFile(f);
             text[text.find("# ") + 2] ^= 0x20;
             WriteFile(f, text);
           },
       .line = "01 public-key file cer/partner.example.com.pkm: refused: its self-signature "
               "does not verify: the file was edited or damaged (IPK_ERR_FILE_SIGNATURE_BAD)"},
      {.what = "a public-key file whose ed25519 key's top 8 bytes are zero",
       .file = "partner.example.com.pkm",
       .damage =
           [](const fs::path& f) {
             std::string text = ReadFile(f);
             text.replace(text.find("ed25519: ") + 9 + 48, 16, std::string(16, '0'));
             WriteFile(f, text);
           },
       .line = "01 public-key file cer/partner.example.com.pkm: " + malformed},
      {.what = "a key container that is a folder",
       .file = "yar.vkd",
       .damage = [](const fs::path& f) { fs::create_directory(f); },
       .line = "YAR key container cer/yar.vkd: " + notAFile,
       .replaces = true},
      {.what = "a key container that is a FIFO",
       .file = "yar.vkd",
       .damage = [](const fs::path& f) { ASSERT_TRUE(MakeFifo(f)); },
       .line = "YAR key container cer/yar.vkd: " + notAFile,
       .replaces = true,
       .posixOnly = true},
      {.what = "no key container",
       .file = "yar.vkd",
       .damage = [](const fs::path&) {},
       .line = "YAR key container cer/yar.vkd: not there (not checked)",
       .replaces = true,
       .status = 0},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posixOnly && !CanMakeFifos()) continue;
    const fs::path file = cer / c.file;
    const std::string kept = ReadFile(file);
    if (c.replaces) fs::remove(file);
    c.damage(file);
    run = Devkit({"check", Arg(folder)});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    size_t refused = 0;
    for (size_t i = 0; i < 4; ++i) {
      if (lines[i].find(std::string(" cer/") + c.file + ":") != std::string::npos) {
        EXPECT_EQ(lines[i], c.line);
      } else {
        EXPECT_NE(lines[i].find(": good"), std::string::npos) << lines[i];
      }
      if (lines[i].find(": refused: ") != std::string::npos) ++refused;
    }
    EXPECT_EQ(lines[4], c.status == 0 ? "the key device takes every key file there"
                                      : "1 key file refused by the key device");
    EXPECT_EQ(refused, c.status == 0 ? 0u : 1u);
    fs::remove_all(file);
    WriteFile(file, kept);
  }

  // Not an installation, and no folder at all.
  run = Devkit({"check", Arg(scratch_ / "nothing-here")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is no installation (it holds no cer/cer.ini)"), std::string::npos)
      << run.err;
  EXPECT_EQ(Devkit({"check"}).status, 64);
  EXPECT_EQ(Devkit({"check", Arg(folder), "--force"}).status, 64);
}

}  // namespace
}  // namespace tavelin::testing
