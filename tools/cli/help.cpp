#include "help.h"

#include <algorithm>
#include <thread>

#include "command_table.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

// Where the summaries of the program's list of commands begin.
constexpr size_t kSummaryColumn = 30;

// "--install DIR", "--json".
std::string Label(const OptionEntry& option) {
  return option.value == nullptr ? option.name : std::string(option.name) + " " + option.value;
}
std::string Label(Option option) { return Label(OptionEntryOf(option)); }
std::string Optional(Option option) { return "[" + Label(option) + "]"; }

std::string WithCores(std::string text) {
  const std::string marker = "{cores}";
  const size_t at = text.find(marker);
  if (at == std::string::npos) return text;
  const unsigned cores = std::thread::hardware_concurrency();
  return text.replace(at, marker.size(), std::to_string(cores == 0 ? 1 : cores));
}

// The options a command takes: the labels in one column, two spaces past the widest, and
// each wording beside its label.
std::string OptionLines(const CommandEntry& command) {
  size_t width = 0;
  for (const OptionEntry& option : Options()) {
    if (command.Takes(option.option)) width = std::max(width, Label(option).size());
  }
  const std::string under(width + 4, ' ');
  std::string out;
  for (const OptionEntry& option : Options()) {
    if (!command.Takes(option.option)) continue;
    const bool own = command.ownWording.help != nullptr && command.ownWording.option == option.option;
    std::string help = WithCores(own ? command.ownWording.help : option.help);
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += under.size() + 1) {
      help.insert(at + 1, under);
    }
    std::string label = Label(option);
    label.append(width - label.size(), ' ');
    out += "  " + label + "  " + help + "\n";
  }
  return out;
}

// The usage lines: an operation's two forms, or a command's options before its operands.
std::string Usage(const CommandEntry& command) {
  const std::string name = std::string("tavelin ") + command.name + " ";
  if (FindOperation(command.name) != nullptr) {
    return "usage: " + name + Optional(Option::kInstall) + " " + command.operands + "\n" +
           "       " + name + Optional(Option::kInstall) + " " + Label(Option::kOutDir) + " " +
           Optional(Option::kJobs) + " SRC...\n";
  }
  std::string out = "usage: " + name;
  for (const OptionEntry& option : Options()) {
    if (option.option != Option::kHelp && command.Takes(option.option)) {
      out += Optional(option.option) + " ";
    }
  }
  return out + command.operands + "\n";
}

// Usage, description, options, notes, exit status: each part a paragraph when present.
std::string Sections(const CommandEntry& command) {
  std::string out = Usage(command) + "\n" + command.description;
  if (command.options != 0) out += "\noptions:\n" + OptionLines(command);
  if (command.notes != nullptr) out += std::string("\n") + command.notes;
  if (command.exitStatus != nullptr) out += std::string("\nexit status:\n") + command.exitStatus;
  return out;
}

// A command's line in the program's list: its operands and its own switches (--help aside).
std::string ListLine(const CommandEntry& command) {
  std::string line = std::string("  ") + command.name + " " + command.operands;
  for (const OptionEntry& option : Options()) {
    if (option.value == nullptr && option.option != Option::kHelp &&
        command.Takes(option.option)) {
      line += " " + Optional(option.option);
    }
  }
  line.append(line.size() < kSummaryColumn ? kSummaryColumn - line.size() : 1, ' ');
  return line + command.summary + "\n";
}

}  // namespace

std::string ProgramHelp() {
  const CommandEntry& program = ProgramEntry();
  const CommandEntry& help = *FindCommand("help");
  std::string text = "usage: tavelin " + Optional(Option::kInstall) + " " + program.operands +
                     "\n" + "       tavelin " + help.name + " " + help.operands + " | " +
                     OptionEntryOf(Option::kHelp).name + " | " +
                     OptionEntryOf(Option::kVersion).name + "\n" + "\n" + program.description +
                     "\n" + "commands:\n";
  for (const CommandEntry& command : Commands()) text += ListLine(command);
  text += "\nEach of the four operations also takes several sources:\n"
          "  tavelin COMMAND " + Label(Option::kOutDir) + " " + Optional(Option::kJobs) +
          " SRC...\n" +
          "\noptions:\n" + OptionLines(program) + "\nexit status:\n" + program.exitStatus;
  return text;
}

std::string CommandHelp(std::string_view name) {
  const CommandEntry* command = FindCommand(name);
  return command == nullptr ? std::string() : Sections(*command);
}

}  // namespace tavelin::cli
