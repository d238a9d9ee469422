// Runs the built host program as a child process through the command processor, with
// standard input empty and both outputs captured in files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::testing {

struct ProgramRun {
  int status = -1;  // the program's exit status
  std::string out, err;
};

// The host program and the provisioning tool in the build's folder.
std::filesystem::path HostProgram();
std::filesystem::path DevkitProgram();

// Narrow text of a path, as the program's command line carries it.
std::string Arg(const std::filesystem::path& path);

// Runs `program` with `args` and `input` as its standard input; the output files go to
// `scratch`.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch, const std::string& input = {});

}  // namespace tavelin::testing
