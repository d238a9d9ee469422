// tavelin-devkit's command line (see common/command_line.h): its options and commands
// declared on the CLI11 app, with the texts CLI11 has no place for; the parser, each
// command's refusals and the help texts all come from it.
#pragma once

#include "common/command_line.h"

namespace tavelin::devkit {

class DevkitCommandLine : public command_line::Program {
 public:
  DevkitCommandLine();

  // In the order the help lists them.
  CLI::Option* const force;
  CLI::Option* const pinIterations;
};

}  // namespace tavelin::devkit
