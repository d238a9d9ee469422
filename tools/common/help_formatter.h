// CLI11's help layout (the description, the usage, the options in one column beside their
// labels, the commands, the footer) with what the table says: the usage forms, the options
// a command takes in table order with its own wording where it has one, and each command of
// the program's list with its operands and switches, its summary under it. Seen only by
// the command line's own files (program_app.cpp builds the CLI11 application).
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "command_table.h"

namespace tavelin::command_line {

// `text` with its "{cores}" as ", N here", N the number of cores of this computer.
std::string WithCores(const std::string& text);

// The formatter of the program's help (`entry` is table.program) or of a command's.
// `options` are the application's options, one for each row of the table, by id.
std::shared_ptr<CLI::Formatter> HelpFormatter(const ProgramTable& table, const CommandEntry& entry,
                                              const std::vector<CLI::Option*>& options);

}  // namespace tavelin::command_line
