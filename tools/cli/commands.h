// tavelin's command line (see common/command_line.h): its options and commands declared on
// the CLI11 app, with the texts CLI11 has no place for; the parser, each command's refusals
// and the help texts all come from it.
#pragma once

#include <functional>
#include <string>

#include "common/command_line.h"

namespace tavelin::cli {

class HostCommandLine : public command_line::Program {
 public:
  // `versionDetails`: what --version says after the program's own version (the manual
  // pages, which only describe the option, give none).
  explicit HostCommandLine(std::function<std::string(const HostCommandLine&)> versionDetails = {});

  // In the order the help lists them.
  CLI::Option* const install;
  CLI::Option* const outDir;
  CLI::Option* const jobs;
  CLI::Option* const force;
  CLI::Option* const progress;
  CLI::Option* const json;
};

// What --version says after the program's own version: the system library the installation
// lookup finds (--install as given) and the version that library carries.
std::string VersionDetails(const HostCommandLine& line);

}  // namespace tavelin::cli
