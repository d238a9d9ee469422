#include "command_line.h"

#include "platform/platform.h"
#include "table_app.h"

namespace tavelin::command_line {
namespace {

// A word CLI11 could not place: an unknown option, or a word where the command stands.
std::string StrangerProblem(const std::string& word) {
  if (word.size() > 1 && word[0] == '-') return "unknown option " + word;
  return "no such command: " + word;
}

// What is wrong with how an option was given, or empty.
std::string OptionProblem(const OptionEntry& option, const std::vector<std::string>& values) {
  const std::string name = option.name;
  if (option.value == nullptr) {
    // A switch may be given more than once, never with a value.
    for (const std::string& value : values) {
      if (value != "true") return name + " takes no value";
    }
    return {};
  }
  if (values.size() > 1) return name + " is given twice";
  if (values.size() == 1 && values[0].empty()) return name + " needs a value";
  return {};
}

int Print(const std::string& text) {
  platform::WriteStandardOutput(text);
  return 0;
}

}  // namespace

bool ParseCommandLine(const ProgramTable& table, const std::vector<std::string>& argv,
                      CommandLine* line, int* status) {
  Words words;
  std::string problem;
  if (!SplitWords(table, argv, &words, &problem)) {
    *status = UsageError(table, {}, problem);
    return false;
  }
  const std::string& command = words.command;
  if (!words.strangers.empty()) {
    *status = UsageError(table, command, StrangerProblem(words.strangers[0]));
    return false;
  }
  *line = CommandLine{};
  line->values_.resize(table.options.size());
  for (size_t i = 0; i < table.options.size(); ++i) {
    const std::vector<std::string>& values = words.values[i];
    problem = OptionProblem(table.options[i], values);
    if (!problem.empty()) {
      *status = UsageError(table, command, problem);
      return false;
    }
    if (values.empty()) continue;
    line->given_ |= Bit(i);
    if (table.options[i].value != nullptr) line->values_[i] = values[0];
  }
  line->command_ = command;
  line->operands_ = words.operands;

  *status = 0;
  const std::vector<std::string>& operands = line->Operands();
  if (command.empty()) {
    if (line->Has(table.versionOption)) {
      Print(std::string(table.name) + " " + table.version + "\n" +
            (table.versionDetails == nullptr ? "" : table.versionDetails(*line)));
    } else if (line->Has(table.helpOption)) {
      Print(ProgramHelp(table));
    } else {
      *status = UsageError(table, {}, "no command given");
    }
    return false;
  }
  // help takes no options: whatever else is given, it prints a help.
  if (command == "help") {
    const CommandEntry* entry = operands.empty() ? nullptr : table.FindCommand(operands[0]);
    if (operands.empty()) {
      Print(ProgramHelp(table));
    } else if (entry == nullptr) {
      *status = UsageError(table, {}, "no such command: " + operands[0]);
    } else if (operands.size() > 1) {
      *status = UsageError(table, {}, "help takes one command");
    } else {
      Print(CommandHelp(table, *entry));
    }
    return false;
  }
  const CommandEntry& entry = *table.FindCommand(command);
  if (line->Has(table.helpOption)) {
    Print(CommandHelp(table, entry));
    return false;
  }
  if (line->Has(table.versionOption)) {
    *status = UsageError(table, command,
                         std::string(table.options[table.versionOption].name) + " stands alone");
    return false;
  }
  if (!line->TakenBy(entry) && entry.refusal != nullptr) {
    *status = UsageError(table, command, entry.refusal);
    return false;
  }
  return true;
}

int UsageError(const ProgramTable& table, std::string_view command, const std::string& message) {
  const std::string program = table.name;
  const std::string help = table.FindCommand(command) == nullptr || command == "help"
                               ? program + " --help"
                               : program + " " + std::string(command) + " --help";
  platform::WriteStandardError(program + ": " + message + "; see " + help + "\n");
  return kUsageError;
}

std::string ProgramHelp(const ProgramTable& table) { return HelpText(table, nullptr); }

std::string CommandHelp(const ProgramTable& table, const CommandEntry& command) {
  return HelpText(table, &command);
}

}  // namespace tavelin::command_line
