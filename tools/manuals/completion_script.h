// A program's bash completion, made at build time by walking the same app as its help: its
// commands, the options each command takes (the program's own before a command), folders
// after an option whose value is a DIR, commands after help, and for each operand what its
// name in the help says: a folder for DIR..., one of the words of A|B, else a file.
#pragma once

#include <string>

#include "common/command_line.h"

namespace tavelin::command_line {

std::string CompletionScript(const Program& program);

}  // namespace tavelin::command_line
