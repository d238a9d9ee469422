// A program's table as one CLI11 application, seen only by command_line.cpp: every option
// of the table (by its id) with its spellings, its value, CLI11's `needs` for the option it
// goes with and `check(CLI::Range)` for the numbers it takes; one subcommand for each
// command, holding its operands; the help formatter on each.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "command_table.h"

namespace tavelin::command_line {

// The program's table as one CLI11 application. Every option is the program's, so that it
// may stand before the command or after it (the commands fall through to the program for
// options) and a second one counts wherever it stands; each command holds its operands.
class ProgramApp {
 public:
  explicit ProgramApp(const ProgramTable& table);

  CLI::App& App() { return app_; }
  CLI::App& Command(size_t index) { return *commands_[index]; }
  const CLI::Option& OptionOf(unsigned id) const { return *options_[id]; }
  // As given: the values CLI11 binds are filled only once every check has passed.
  const std::vector<std::string>& OperandsOf(size_t command) const {
    return operandOptions_[command]->results();
  }
  const std::string& NumberProblem() const { return numberProblem_; }

  // The program's words for CLI11's complaint that an option lacks the one it goes with.
  std::string NeedsProblem(const CLI::RequiresError& error) const;

 private:
  CLI::Option* AddOption(const OptionEntry& option);
  // The help of the program or of a command: the table's layout and its footer.
  void Describe(CLI::App* app, const CommandEntry& entry);

  const ProgramTable& table_;
  CLI::App app_;
  std::vector<CLI::Option*> options_;               // by id
  std::vector<std::vector<std::string>> operands_;  // one list for each command
  std::vector<CLI::Option*> operandOptions_;        // and the option that takes it
  std::vector<CLI::App*> commands_;
  std::string numberProblem_;
};

}  // namespace tavelin::command_line
