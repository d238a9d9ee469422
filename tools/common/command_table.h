// A program's commands and options in one table. The parser knows an option only from it,
// each command refuses by it the options it does not take, and the help texts take from it
// the commands, their operands and summaries, each option's name, value and wording, and
// which options each command lists, so that what is parsed and what the help says cannot
// part. Both programs (tavelin, tavelin-devkit) hold one such table each.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tavelin::command_line {

class CommandLine;

// The options a command takes, one bit for each place in the program's option table.
using OptionSet = unsigned;
template <typename Id>
constexpr OptionSet Bit(Id option) {
  return 1u << static_cast<unsigned>(option);
}

struct OptionEntry {
  const char* name;   // "--install"
  const char* alias;  // a second spelling ("--jobs" for "-j"), or null
  const char* value;  // the name of its value in the help ("DIR"), or null for a switch
  // What it does. Lines after the first stand under the first in the help; "{cores}"
  // becomes ", N here" with the number of cores of this computer (nothing in a manual page).
  const char* help;
};

// An option that a command words its own way in its help.
struct OwnWording {
  size_t option = 0;
  const char* help = nullptr;  // null: none
};

struct CommandEntry {
  const char* name;
  const char* operands;  // "SRC DST", as the program's list of commands shows them
  // The forms of its usage after "PROGRAM COMMAND ", one a line; null: its options (but
  // the help option) in table order, then its operands.
  const char* usage;
  const char* summary;      // its line in the program's list of commands
  const char* description;  // the paragraph over its usage in its help
  const char* notes;        // a paragraph after its options, or null
  const char* exitStatus;   // the lines under "Exit status:" in its help, or null
  OptionSet options;        // the options it takes (the version option stands alone)
  // The usage error when it is given any other; null when it ignores other options.
  const char* refusal;
  OwnWording ownWording;

  bool Takes(size_t option) const { return (options & (1u << option)) != 0; }
};

// The "help" command, the same in every program.
inline constexpr CommandEntry kHelpCommand = {
    "help", "[COMMAND]", nullptr, "this text, or a command's",
    "Prints the program's help, or a command's (as COMMAND --help does).\n",
    nullptr, nullptr, 0, nullptr, {}};

struct ProgramTable {
  const char* name;     // "tavelin"
  const char* version;  // "0.1.0"
  std::span<const OptionEntry> options;  // in the order the help lists them
  size_t helpOption;                     // places in `options`
  size_t versionOption;
  // In the order the program's help lists them; one of them is "help".
  std::span<const CommandEntry> commands;
  // The program itself, before or without a command: its usage, summary (the manual
  // page's name line), description, the options it takes, the notes and exit status of
  // its help.
  CommandEntry program;
  // Lines the version option prints after "PROGRAM VERSION" (each ending in a line end),
  // or null for none.
  std::string (*versionDetails)(const CommandLine& line);

  // The command of that name, or null.
  const CommandEntry* FindCommand(std::string_view command) const {
    for (const CommandEntry& entry : commands) {
      if (command == entry.name) return &entry;
    }
    return nullptr;
  }
};

}  // namespace tavelin::command_line
