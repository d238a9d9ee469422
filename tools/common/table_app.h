// A program's table as a CLI11 application: one subcommand per command, every option of
// the table known before the command and after it (so options may stand anywhere), and the
// help laid out by CLI11 from the same table. CLI11 splits the words; what they mean is
// decided in command_line.cpp. This file's .cpp is the only one that sees CLI11.
#pragma once

#include <string>
#include <vector>

#include "command_table.h"

namespace tavelin::command_line {

struct Words {
  std::string command;                // empty: none given
  std::vector<std::string> operands;  // in order, after "--" too
  // For each option of the table, one value for each time it was given, before or after
  // the command; a switch's value is "true" unless it was given one ("--json=x").
  std::vector<std::vector<std::string>> values;
  // Words that name no command or option, in order: an unknown option ("--fast", "-x=1")
  // or, before the command, a word that names none.
  std::vector<std::string> strangers;
};

// Splits `argv` (the program's name first) by the table. False with CLI11's own words in
// *problem when it refuses them, which it does only for what the table cannot mean.
bool SplitWords(const ProgramTable& table, const std::vector<std::string>& argv, Words* words,
                std::string* problem);

// The help of the program (command null) or of one of its commands.
std::string HelpText(const ProgramTable& table, const CommandEntry* command);

// The forms of a command's usage, one a line, after "PROGRAM COMMAND ": its own, or its
// options (but the help option) in table order, then its operands.
std::vector<std::string> UsageForms(const ProgramTable& table, const CommandEntry& entry);

// `text` with its "{cores}" replaced by `cores`: the help says how many this computer has,
// a manual page nothing.
std::string WithCoresAs(std::string text, const std::string& cores);

}  // namespace tavelin::command_line
