// The host program's commands and options in one table (see common/command_table.h): the
// parser, each command's refusals and the help texts all come from it.
#pragma once

#include <cstddef>
#include <string>

#include "common/command_table.h"

namespace tavelin::cli {

// In the order the help lists them.
enum class Option { kInstall, kOutDir, kJobs, kForce, kProgress, kJson, kHelp, kVersion };
inline constexpr size_t kOptionCount = 8;

const command_line::ProgramTable& CommandTable();

// What --version says after the program's own version: the system library the installation
// lookup finds (--install as given) and the version that library carries.
std::string VersionDetails(const command_line::CommandLine& line);

}  // namespace tavelin::cli
