// A library of the installation cut short, as a failed copy or a full disk leaves it: the
// host program names the damaged file before loading anything, where the loader would map
// what the file lacks and end the process with SIGBUS; status names it too and says the
// installation is not ready. Each build checks its own libraries (ELF on Linux, PE on
// Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli_json.h"
#include "cli_program.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

// The exit status of a call with no usable installation.
constexpr int kNoInstallation = 69;

struct Library {
  const char* role;
  const char* file;
};
constexpr Library kLibraries[] = {
    {"the system library", TAVELIN_LIBRARY_FILE},
    {"the output library", OUTPUT_LIBRARY_FILE},
    {"the key device library", KEY_DEVICE_LIBRARY_FILE},
};

class CliLibraryImageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProcessVariable("TAVELIN_HOME", nullptr); }

  ProgramRun Seal(const Installation& install) {
    WriteFile(scratch_ / "plain.txt", "a document");
    fs::remove(scratch_ / "plain.tvl");
    return RunProgram(HostProgram(),
                      {"--install", Arg(install.Folder()), "export-encrypt",
                       Arg(scratch_ / "plain.txt"), Arg(scratch_ / "plain.tvl")},
                      scratch_);
  }
  ProgramRun Status(const Installation& install, bool json = false) {
    std::vector<std::string> args = {"--install", Arg(install.Folder()), "status"};
    if (json) args.push_back("--json");
    return RunProgram(HostProgram(), args, scratch_);
  }

  fs::path scratch_ = MakeScratchFolder("cli-library-image");
};

TEST_F(CliLibraryImageTest, AnIntactInstallationLoadsAndIsReady) {
  const auto install = ProvisionedInstallation("library-image-intact");
  const ProgramRun sealed = Seal(*install);
  EXPECT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(sealed.err.find("damaged"), std::string::npos) << sealed.err;
  const ProgramRun status = Status(*install);
  EXPECT_EQ(status.status, 0) << status.out;
  EXPECT_EQ(status.out.find("damaged"), std::string::npos) << status.out;
}

TEST_F(CliLibraryImageTest, ACutLibraryIsNamedAndNothingIsLoaded) {
  for (const Library& library : kLibraries) {
    const auto install = ProvisionedInstallation("library-image-cut");
    const fs::path file = install->Folder() / library.file;
    const uintmax_t whole = fs::file_size(file);
    ASSERT_GT(whole / 2, 4096u);
    // Half the file, its first page, and less than its headers; shorter each time, since a
    // file made longer again would be filled with zeros.
    for (const uintmax_t size : {whole / 2, uintmax_t{4096}, uintmax_t{1000}}) {
      SCOPED_TRACE(std::string(library.file) + " cut to " + std::to_string(size));
      fs::resize_file(file, size);
      const std::string named =
          std::string(library.role) + " " + Arg(file) + " is damaged: it holds " +
          std::to_string(size) + " bytes, but ";

      const ProgramRun sealed = Seal(*install);
      EXPECT_EQ(sealed.status, kNoInstallation) << sealed.err;
      EXPECT_NE(sealed.err.find("tavelin export-encrypt: " + named), std::string::npos)
          << sealed.err;
      EXPECT_FALSE(fs::exists(scratch_ / "plain.tvl"));

      const ProgramRun status = Status(*install);
      EXPECT_EQ(status.status, 1) << status.out;
      EXPECT_NE(status.out.find("not ready: 1 thing an operation needs is missing:\n  " + named),
                std::string::npos) << status.out;
      const Json report = ParseJson(Status(*install, true).out);
      EXPECT_FALSE(report["ready"].boolean);
      ASSERT_EQ(report["missing"].items.size(), 1u);
      EXPECT_EQ(report["missing"][0]["what"].text, "intact-library");
    }
  }
}

}  // namespace
}  // namespace tavelin::testing
