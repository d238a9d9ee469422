// The command line of a program, parsed by CLI11 from its table (command_table.h): the
// command, its operands in order, and each option given with its value. Options may stand
// anywhere, before the command or after it; "--" ends them. An option's value follows it or
// its "="; a one-letter option's value may also be joined to it ("-j4").
//
// Both programs share what the table settles alone: "help [COMMAND]", "COMMAND --help",
// the version, unknown commands and options, an option given twice or without its value,
// an option the command does not take, a number out of its range and an option without the
// one it goes with. A usage error is one line on standard error that ends by naming the
// help to read, and exit status 64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"

namespace tavelin::command_line {

// The exit status of a usage error (sysexits' EX_USAGE).
inline constexpr int kUsageError = 64;

class CommandLine {
 public:
  const std::string& Command() const { return command_; }
  const std::vector<std::string>& Operands() const { return operands_; }

  template <typename Id>
  bool Has(Id option) const {
    return (given_ & Bit(option)) != 0;
  }
  // The value given, or empty for a switch or an option not given.
  template <typename Id>
  const std::string& Value(Id option) const {
    return values_[Place(option)];
  }
  // The value of an option that takes a whole number (its row's WholeNumber), given.
  template <typename Id>
  uint32_t Number(Id option) const {
    return static_cast<uint32_t>(std::stoul(Value(option)));
  }

 private:
  friend class ParsedWords;

  std::string command_;
  std::vector<std::string> operands_;
  OptionSet given_ = 0;
  std::vector<std::string> values_;
};

// Parses `argv` (the program's name first) by the table. True when a command of the table
// other than "help" is to run, with *line filled. False when the program is done, with its
// exit status in *status: a help or the version printed (0), or a usage error (64).
bool ParseCommandLine(const ProgramTable& table, const std::vector<std::string>& argv,
                      CommandLine* line, int* status);

// Writes "PROGRAM: MESSAGE; see PROGRAM [COMMAND] --help" to standard error and returns 64.
// `command` names the help to read; empty or unknown: the program's.
int UsageError(const ProgramTable& table, std::string_view command, const std::string& message);

// The help of the program, or of a command of its table.
std::string ProgramHelp(const ProgramTable& table);
std::string CommandHelp(const ProgramTable& table, const CommandEntry& command);

}  // namespace tavelin::command_line
