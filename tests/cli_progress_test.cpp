// The progress of one long call: drawn on a terminal while the call runs (figures between
// the first and the last, then the line cleared), not when standard error is a file unless
// asked for, and then as lines whose figures move whatever the OS counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_program.h"
#include "support/installation.h"
#ifndef _WIN32
#include "cli_terminal.h"
#endif

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

class CliProgressTest : public ::testing::Test {
 protected:
  std::unique_ptr<Installation> install_ = ProvisionedInstallation("cli-progress");
  ScratchFolder scratch_{"cli-progress-files"};
};

TEST_F(CliProgressTest, NothingIsDrawnWhenStandardErrorIsAFile) {
  WriteFile(scratch_ / "plain.bin", RandomContent(64u << 20, 7));
  const ProgramRun run = RunProgram(HostProgram(),
                                    {"--install", Arg(install_->Folder()), "export-encrypt",
                                     Arg(scratch_ / "plain.bin"), Arg(scratch_ / "plain.tvl")},
                                    scratch_.Path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// A file of `size` zero bytes; sparse where the file system allows, so it costs no disk.
void WriteZeros(const fs::path& path, uint64_t size) {
  std::ofstream file(path, std::ios::binary);
  file.seekp(static_cast<std::streamoff>(size - 1));
  file.put('\0');
}

// The three forms a progress line takes: the bytes read (where the OS counts a program's
// reads), the bytes written (where it does not, as under Wine), the time before either.
const std::regex kReadLine(R"((\d+)%, [0-9.]+ MiB of [0-9.]+ MiB read( \(the container twice: checked, then decrypted\))?)");
const std::regex kWrittenLine(R"((\d+)%, [0-9.]+ MiB of about [0-9.]+ MiB written)");
const std::regex kTimeLine(R"(\d+ s, nothing written yet)");

// A call of 256 MiB each way whose cipher calls (one a MiB) the development key device
// makes wait 12 ms each, so that it lasts some three seconds on a machine of any speed: with
// --progress and standard error a file, each line is a line of its own in one of the three
// forms, and the percentages rise and pass between 0 and 100 whatever the OS counts.
TEST_F(CliProgressTest, AskedForOnAFileEachLineShowsAFigureThatMoves) {
  const fs::path plain = scratch_ / "large.bin", sealed = scratch_ / "large.tvl";
  const fs::path opened = scratch_ / "large.out";
  constexpr uint64_t kSize = uint64_t{256} << 20;
  WriteZeros(plain, kSize);
  const EnvironmentSwitch slow("IPK2QZT_SLOW_CIPHER", "12");
  const struct {
    const char* command;
    fs::path source, target;
  } calls[] = {{"export-encrypt", plain, sealed}, {"export-decrypt", sealed, opened}};
  for (const auto& call : calls) {
    SCOPED_TRACE(call.command);
    const ProgramRun run = RunProgram(HostProgram(),
                                      {"--install", Arg(install_->Folder()), call.command,
                                       "--progress", Arg(call.source), Arg(call.target)},
                                      scratch_.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    std::istringstream lines(run.err);
    std::vector<int> figures;
    const std::string mark = std::string(call.command) + ": ";
    for (std::string line; std::getline(lines, line);) {
      ASSERT_EQ(line.rfind(mark, 0), 0u) << line;
      const std::string rest = line.substr(mark.size());
      std::smatch figure;
      if (std::regex_match(rest, figure, kReadLine) ||
          std::regex_match(rest, figure, kWrittenLine)) {
        figures.push_back(std::stoi(figure[1].str()));
      } else {
        EXPECT_TRUE(std::regex_match(rest, kTimeLine)) << line;
      }
    }
    bool between = false;
    for (size_t i = 0; i < figures.size(); ++i) {
      between = between || (figures[i] > 0 && figures[i] < 100);
      if (i > 0) {
        EXPECT_GE(figures[i], figures[i - 1]) << run.err;
      }
    }
    EXPECT_TRUE(between) << run.err;
    fs::remove(call.source);
  }
  EXPECT_EQ(fs::file_size(opened), kSize);
  fs::remove(opened);
}

// A batch asked for its progress on a file: lines of files and bytes done, none redrawn.
TEST_F(CliProgressTest, ABatchAskedForOnAFileWritesLinesOfFilesDone) {
  std::vector<std::string> args = {"--install", Arg(install_->Folder()), "export-encrypt",
                                    "--progress", "--out-dir", Arg(scratch_ / "sealed")};
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
    WriteFile(scratch_ / name, RandomContent(4096, 3));
    args.push_back(Arg(scratch_ / name));
  }
  const ProgramRun run = RunProgram(HostProgram(), args, scratch_.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  std::istringstream lines(run.err);
  std::string first;
  ASSERT_TRUE(std::getline(lines, first)) << run.err;
  EXPECT_TRUE(std::regex_match(first, std::regex(R"([0-3]/3 files, .+)"))) << first;
}

#ifndef _WIN32

// The percentages of the progress lines `command` drew in `shown`.
std::vector<int> Percentages(const std::string& shown, const std::string& command) {
  std::vector<int> figures;
  const std::string mark = "\r" + command + ": ";
  for (size_t at = shown.find(mark); at != std::string::npos; at = shown.find(mark, at + 1)) {
    figures.push_back(std::stoi(shown.substr(at + mark.size())));
  }
  return figures;
}

// A decryption reads its container twice: the figures count both passes, so a container
// of 128 MiB is 256 MiB of reading. Its cipher calls (one a MiB) wait 12 ms each, so the
// call lasts over a second and a half on a machine of any speed: several redraws.
TEST_F(CliProgressTest, ALargeDecryptionShowsHowFarItHasRead) {
  const fs::path plain = scratch_ / "large.bin", sealed = scratch_ / "large.tvl";
  const fs::path opened = scratch_ / "large.out";
  const uint64_t size = 128u << 20;
  WriteZeros(plain, size);
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, sealed), RESULT_OK);
  fs::remove(plain);

  const EnvironmentSwitch slow("IPK2QZT_SLOW_CIPHER", "12");
  const TerminalRun run = RunOnTerminal(
      HostProgram(), {"--install", Arg(install_->Folder()), "export-decrypt", Arg(sealed), Arg(opened)},
      {});
  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(fs::file_size(opened), size);
  fs::remove(sealed);
  fs::remove(opened);

  const std::vector<int> figures = Percentages(run.shown, "export-decrypt");
  ASSERT_FALSE(figures.empty()) << run.shown;
  bool intermediate = false;
  for (size_t i = 0; i < figures.size(); ++i) {
    intermediate = intermediate || (figures[i] > 0 && figures[i] < 100);
    if (i > 0) {
      EXPECT_GE(figures[i], figures[i - 1]) << run.shown;
    }
  }
  EXPECT_TRUE(intermediate) << run.shown;
  EXPECT_NE(run.shown.find("MiB of 256.0 MiB read (the container twice"), std::string::npos)
      << run.shown;
  // The line is blanked at the end, and nothing else was said.
  const size_t last = run.shown.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  const size_t blank = run.shown.rfind('\r', last - 1);
  EXPECT_EQ(run.shown.substr(blank + 1, last - blank - 1).find_first_not_of(' '), std::string::npos)
      << run.shown;
  EXPECT_EQ(run.shown.substr(last + 1), "");
}
#endif

}  // namespace
}  // namespace tavelin::testing
