// Which installation folder the program uses: the folder --install names; else the one
// the environment variable TAVELIN_HOME names; else this program's own folder. A folder
// counts only when it holds the system library and cer/cer.ini, so a build folder that
// holds the library alone is never taken for an installation. A default that does not
// count gives way to the next; a folder named with --install is the only one tried, since
// the operator chose it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::cli {

namespace fs = std::filesystem;

// Why no installation could be used: the folder --install names does not count; none was
// named (TAVELIN_HOME is not set and this program's folder does not count); the folder
// TAVELIN_HOME names does not count (nor does this program's folder).
enum class InstallationMiss { kInstallOption, kNotNamed, kTavelinHome };

struct InstallationLookup {
  fs::path folder;  // the installation, or empty when none counts
  bool named = false;  // --install was given
  InstallationMiss miss = InstallationMiss::kNotNamed;  // when none counts
  // One line for each place tried that did not count: which it was, and what it lacked.
  std::vector<std::string> tried;

  bool Found() const { return !folder.empty(); }
  // Why none was found, for an operation: a first line, then each place tried on a line
  // of its own; every line ends with a line end, all but the first start indented.
  std::string ProblemLines() const;
  // The same in one line, for inspect's report.
  std::string Problem() const;
};

// `given` is the folder --install names, or empty.
InstallationLookup FindInstallation(const fs::path& given);

}  // namespace tavelin::cli
