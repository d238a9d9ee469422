// The command line parsed by the command table: the command, its operands in order, and
// each option given with its value. Options may stand anywhere; "--" ends them. An
// option's value follows it or its "="; a one-letter option's value may also be joined to
// it ("-j4").
#pragma once

#include <string>
#include <vector>

#include "command_table.h"

namespace tavelin::cli {

class Arguments {
 public:
  const std::string& Command() const { return command_; }
  const std::vector<std::string>& Operands() const { return operands_; }

  bool Has(Option option) const { return (given_ & Bit(option)) != 0; }
  // The value given, or empty for a switch or an option not given.
  const std::string& Value(Option option) const { return values_[static_cast<size_t>(option)]; }

  // Whether every option given is one that `command` takes.
  bool TakenBy(const CommandEntry& command) const { return (given_ & ~command.options) == 0; }

  // False, with the usage error, for an unknown option, one given twice or one without
  // its value. `argv[0]` is the program.
  bool Parse(const std::vector<std::string>& argv, std::string* problem);

 private:
  void Set(Option option, std::string value);

  std::string command_;
  std::vector<std::string> operands_;
  OptionSet given_ = 0;
  std::string values_[kOptionCount];
};

}  // namespace tavelin::cli
