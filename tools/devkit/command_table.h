// tavelin-devkit's commands and options in one table (see common/command_table.h): the
// parser, each command's refusals and the help texts all come from it.
#pragma once

#include <cstddef>

#include "common/command_table.h"

namespace tavelin::devkit {

// In the order the help lists them.
enum class Option { kForce, kPinIterations, kHelp, kVersion };
inline constexpr size_t kOptionCount = 4;

const command_line::ProgramTable& CommandTable();

}  // namespace tavelin::devkit
