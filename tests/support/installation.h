// An installation folder in a temporary directory, laid out as a deployment is, with the
// system library loaded from it by path exactly as a host loads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/libraries.h"
#include "support/common.h"
#include "tavelin.h"

namespace tavelin::testing {

// One line of the development output library's file.
struct LogLine {
  int level = 0;
  std::string module;
  std::string sourceFile;
  int line = 0;
  std::string message;  // UTF-8
};

enum class Operation { kExportEncrypt, kExportDecrypt, kImportEncrypt, kImportDecrypt };

// The folder of the running test program, where the build puts every library.
std::filesystem::path BuildBinFolder();

class Installation {
 public:
  struct Options {
    bool withOutputLibrary = true;
    // Where the installation folder goes; empty means a fresh scratch folder.
    std::filesystem::path folder;
  };

  explicit Installation(const Options& options);
  Installation() : Installation(Options{}) {}

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path LogFile() const { return folder_ / "yaroutput.log"; }

  // Loads the system library from the folder (once); false if it could not be loaded.
  bool Load();

  // Calls an operation with UTF-16 paths; a null path stays null.
  int32_t Call(Operation operation, const std::filesystem::path* source,
               const std::filesystem::path* target);
  int32_t Call(Operation operation, const std::filesystem::path& source,
               const std::filesystem::path& target) {
    return Call(operation, &source, &target);
  }

  // Every line the output library has written so far.
  std::vector<LogLine> LogLines() const;

 private:
  std::filesystem::path folder_;
  platform::Library library_;
  TavelinOperation operations_[4] = {};
};

// Installations provisioned by the development kit, with key containers cheap to open.
// Both enterprises' keys in one folder, current id "YAR":
std::unique_ptr<Installation> ProvisionedInstallation(const std::string& label);
// Two organisations: A holds YAR's container and is current YAR, B holds 01's and is
// current 01.
struct InstallationPair {
  std::unique_ptr<Installation> a, b;
};
InstallationPair ProvisionedPair(const std::string& label);

// The messages of the installation's log lines from line `from` on, in order.
std::vector<std::string> Messages(const Installation& install, size_t from = 0);

// `size` pseudo-random bytes from `seed`, never starting with the container magic, so the
// protection check always takes them for an ordinary file.
std::string RandomContent(size_t size, unsigned seed);

// Writes `plain` to <folder>/<name>.plain and protects it with `operation` (an encrypting
// one) into <folder>/<name>.tvl, whose path it returns; a result other than RESULT_OK fails
// the test.
std::filesystem::path Protect(Installation& install, Operation operation,
                              const std::filesystem::path& folder, const std::string& plain,
                              const std::string& name);

// Writes bytes to a file, replacing it.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace tavelin::testing
