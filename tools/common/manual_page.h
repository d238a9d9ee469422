// A program's manual page (man(7) markup), made at build time from the same table as its
// help, so the two cannot part: its name line, synopsis, description, each command with its
// usage, options and notes, every option, and the exit status.
#pragma once

#include <string>

#include "command_table.h"

namespace tavelin::command_line {

std::string ManualPage(const ProgramTable& table);

}  // namespace tavelin::command_line
