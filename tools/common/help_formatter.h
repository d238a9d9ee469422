// CLI11's help layout (the description, the usage, the options in one column beside their
// labels, the commands, the footer) over what the app holds: the usage forms, the options a
// command takes in the order declared with its own wording where it has one, and each
// command of the program's list with its operands and switches, its summary under it.
#pragma once

#include <string>

#include "command_line.h"

namespace tavelin::command_line {

// The help of the program or of one of its commands, with "{cores}" as ", N here".
std::string HelpText(const Program& program, const CLI::App& app);

}  // namespace tavelin::command_line
