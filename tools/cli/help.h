// The program's help texts: one for the program, one for each command, laid out from the
// command table (see command_table.h).
#pragma once

#include <string>
#include <string_view>

namespace tavelin::cli {

std::string ProgramHelp();

// The help of a command, or empty when there is no such command.
std::string CommandHelp(std::string_view command);

}  // namespace tavelin::cli
